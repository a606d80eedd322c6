// The GPU painter: the CPU turns only the rows that changed into colours and uploads them to
// a texture of the picture's own size; SDL's renderer scales it on the graphics processor to
// the window, the 4:3 shape and the window's factor in one step.
#include <array>
#include <vector>

#include "host/window_painter.h"

namespace {

class GpuPainter : public WindowPainter {
 public:
  explicit GpuPainter(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~GpuPainter() override {
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }
  GpuPainter(const GpuPainter&) = delete;
  GpuPainter& operator=(const GpuPainter&) = delete;

  void show(const VgaRenderer& picture, const PictureChange& change, PixelSize shape, bool smooth,
            bool whole) override {
    const int w = picture.width(), h = picture.height();
    whole = whole || change.size || change.colours || texture_ == nullptr;
    if (!whole && !change.any()) return;
    if (texture_ == nullptr || texture_w_ != w || texture_h_ != h) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
      texture_w_ = w;
      texture_h_ = h;
      if (texture_ == nullptr) return;
    }
    const int first = whole ? 0 : change.first_row, last = whole ? h - 1 : change.last_row;
    std::array<std::uint32_t, 256> words;
    for (int i = 0; i < 256; ++i) {
      const Rgb& c = picture.colours()[i];
      words[i] = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
    upload_.resize(static_cast<std::size_t>(w) * (last - first + 1));
    for (int y = first; y <= last; ++y) {
      const std::uint8_t* in = picture.index_row(y);
      std::uint32_t* out = &upload_[static_cast<std::size_t>(y - first) * w];
      for (int x = 0; x < w; ++x) out[x] = words[in[x]];
    }
    SDL_Rect rows{0, first, w, last - first + 1};
    SDL_UpdateTexture(texture_, &rows, upload_.data(), w * 4);
    SDL_GetRendererOutputSize(renderer_, &output_.w, &output_.h);
    destination_ = picture_destination(output_, shape, smooth);
    const PixelRect& d = destination_;
    SDL_SetTextureScaleMode(texture_,
                            whole_factor(d, shape) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    const SDL_Rect dest{d.x, d.y, d.w, d.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
  }

 private:
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  std::vector<std::uint32_t> upload_;
};

}  // namespace

std::unique_ptr<WindowPainter> make_gpu_painter(SDL_Window* window, std::string& error) {
  // No vsync: a present must never hold the program's thread until the display's refresh.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer == nullptr) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return nullptr;
  }
  return std::make_unique<GpuPainter>(renderer);
}
