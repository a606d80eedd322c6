// The CPU painter: the index picture is turned into the window framebuffer's pixels through
// a 256-entry colour table, by row and column maps computed once per window size; only the
// band of rows that changed is painted and sent to the display, and on a colour change only
// the rows that show a changed colour. Whole factors are painted in place; any other size is
// painted at the shape and filtered into the window.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "host/window_painter.h"

namespace {

class FramebufferPainter : public WindowPainter {
 public:
  explicit FramebufferPainter(SDL_Window* window) : window_(window) {}
  ~FramebufferPainter() override {
    if (stage_) SDL_FreeSurface(stage_);
  }
  FramebufferPainter(const FramebufferPainter&) = delete;
  FramebufferPainter& operator=(const FramebufferPainter&) = delete;

  void show(const VgaRenderer& picture, const PictureChange& change, PixelSize shape, bool smooth,
            bool whole) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    whole = whole || change.size || surface != surface_;
    if (!whole && !change.any()) return;
    if (whole) layout(surface, picture, shape, smooth);
    // A colour change repaints the picture's rows that show the colour, not the black around.
    const bool all_rows = whole || change.colours;
    int first = all_rows ? 0 : change.first_row;
    int last = all_rows ? picture.height() - 1 : change.last_row;
    SDL_Rect band = paint(picture, first, last, !whole && change.colours ? &change : nullptr);
    if (whole) {
      SDL_UpdateWindowSurface(window_);
    } else if (band.h > 0) {
      SDL_UpdateWindowSurfaceRects(window_, &band, 1);
    }
  }

 private:
  // A new window size, surface or picture size: where the picture goes, its row and column
  // maps, the stage for a filtered fit, and black around it.
  void layout(SDL_Surface* surface, const VgaRenderer& picture, PixelSize shape, bool smooth) {
    surface_ = surface;
    output_ = {surface->w, surface->h};
    destination_ = picture_destination(output_, shape, smooth);
    const PixelRect& d = destination_;
    filtered_ = !whole_factor(d, shape);
    PixelSize drawn = filtered_ ? shape : PixelSize{d.w, d.h};
    if (filtered_ && (stage_ == nullptr || stage_->w != shape.w || stage_->h != shape.h ||
                      stage_->format->format != surface->format->format)) {
      if (stage_) SDL_FreeSurface(stage_);
      stage_ = SDL_CreateRGBSurfaceWithFormat(0, shape.w, shape.h, 32, surface->format->format);
    }
    columns_.resize(static_cast<std::size_t>(drawn.w));
    for (int x = 0; x < drawn.w; ++x)
      columns_[x] = static_cast<int>(static_cast<long long>(x) * picture.width() / drawn.w);
    rows_.resize(static_cast<std::size_t>(drawn.h));
    for (int y = 0; y < drawn.h; ++y)
      rows_[y] = static_cast<int>(static_cast<long long>(y) * picture.height() / drawn.h);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  }

  // Paints the picture's rows first..last and returns the window's rectangle that changed.
  // With `recoloured`, only those among them that show a colour that changed since the last
  // paint, or that are in its band of rows drawn again.
  SDL_Rect paint(const VgaRenderer& picture, int first, int last, const PictureChange* recoloured) {
    SDL_Surface* target = filtered_ ? stage_ : surface_;
    if (target == nullptr || target->format->BytesPerPixel != 4 || first > last) return {};
    VgaRenderer::EntrySet changed{};
    for (int i = 0; i < 256; ++i) {
      const Rgb& c = picture.colours()[i];
      const std::uint32_t word = SDL_MapRGB(target->format, c.r, c.g, c.b);
      if (word != words_[i]) changed[i >> 6] |= std::uint64_t{1} << (i & 63);
      words_[i] = word;
    }
    const std::array<std::uint32_t, 256> words = words_;
    const auto shows_change = [&](int row) {
      if (row >= recoloured->first_row && row <= recoloured->last_row) return true;
      const VgaRenderer::EntrySet& shown = picture.row_entries(row);
      return ((shown[0] & changed[0]) | (shown[1] & changed[1]) | (shown[2] & changed[2]) |
              (shown[3] & changed[3])) != 0;
    };
    const PixelRect& d = destination_;
    const int ox = filtered_ ? 0 : d.x, oy = filtered_ ? 0 : d.y;
    const int height = static_cast<int>(rows_.size()), width = static_cast<int>(columns_.size());
    const int source_width = picture.width();
    // The output rows that show picture rows first..last: rows_ never decreases.
    int from =
        static_cast<int>(std::lower_bound(rows_.begin(), rows_.end(), first) - rows_.begin());
    int to = static_cast<int>(std::upper_bound(rows_.begin(), rows_.end(), last) - rows_.begin());
    to = std::min(to, height);
    if (recoloured) {  // the rows at either end that keep their colours stay as they are
      while (from < to && !shows_change(rows_[from])) ++from;
      while (to > from && !shows_change(rows_[to - 1])) --to;
      if (from == to) return {};
    }
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    bool above_painted = false;
    for (int y = from; y < to; ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(oy + y) *
                                                              target->pitch) +
                  ox;
      const bool paint_row = recoloured == nullptr || shows_change(rows_[y]);
      const bool painted_above = above_painted;
      above_painted = paint_row;
      if (!paint_row) continue;
      // A row that shows what the row above shows (the same picture row, or a picture row
      // equal to the one before it: glyphs repeat rows, blank and block rows abound) is a copy.
      if (painted_above && (rows_[y] == rows_[y - 1] || (rows_[y] == rows_[y - 1] + 1 &&
                                                         picture.same_as_row_above(rows_[y])))) {
        std::memcpy(out, reinterpret_cast<std::uint8_t*>(out) - target->pitch,
                    static_cast<std::size_t>(width) * 4);
        continue;
      }
      const std::uint8_t* in = picture.index_row(rows_[y]);
      if (width == source_width) {
        for (int x = 0; x < width; ++x) out[x] = words[in[x]];
      } else if (width == 2 * source_width) {
        for (int x = 0; x < source_width; ++x) out[2 * x] = out[2 * x + 1] = words[in[x]];
      } else {
        for (int x = 0; x < width; ++x) out[x] = words[in[columns_[x]]];
      }
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (!filtered_) return SDL_Rect{d.x, d.y + from, d.w, to - from};
    // The filter reads neighbouring rows, so the band is widened by one on each side. After a
    // colour change the whole stage is filtered, as a band's edge rows round a little
    // differently than the same rows filtered with the rest.
    SDL_Rect src{0, std::max(0, from - 1), stage_->w, 0};
    src.h = std::min(stage_->h - src.y, to - from + 2);
    if (recoloured != nullptr) src = {0, 0, stage_->w, stage_->h};
    SDL_Rect out{d.x, d.y + src.y * d.h / stage_->h, d.w, 0};
    out.h = d.y + (src.y + src.h) * d.h / stage_->h - out.y;
    if (out.h <= 0) return {};
    SDL_SoftStretchLinear(stage_, &src, surface_, &out);
    return out;
  }

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the window's own pixels, owned by SDL
  SDL_Surface* stage_ = nullptr;    // the picture at its shape, for a filtered fit
  bool filtered_ = false;
  std::vector<int> columns_, rows_;         // output column and row to picture column and row
  std::array<std::uint32_t, 256> words_{};  // the colour table of the last paint
};

}  // namespace

std::unique_ptr<WindowPainter> make_framebuffer_painter(SDL_Window* window, std::string& error) {
  if (SDL_GetWindowSurface(window) == nullptr) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return nullptr;
  }
  return std::make_unique<FramebufferPainter>(window);
}
