// The SDL2 window: the rendered VGA picture scaled to a 4:3 CRT shape (or square pixels) by
// a whole factor (or filtered, below one or on request), fullscreen on Alt+Enter or F11, keys
// as PC scan codes, the mouse in the driver's coordinates. Closing the window asks the
// program to end through its exit chain; after the program's end a key or a click closes it.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "host/close_signals.h"
#include "host/cp437.h"
#include "host/front_end.h"
#include "host/gpu_probe.h"
#include "host/pc_keys.h"
#include "host/quiet_stderr.h"
#include "host/vga_render.h"
#include "host/window_layout.h"
#include "platform/chips/keyboard.h"
#include "platform/chips/vga.h"
#include "platform/services/mouse.h"

namespace {

constexpr int CRT_WIDTH = 4, CRT_HEIGHT = 3;
constexpr std::uint16_t CELL_UNITS = 8;  // mouse driver units per text cell
constexpr int FINISH_WAIT_MS = 50;

// Keys the window handles by their position rather than by the text they type.
struct SpecialKey {
  SDL_Scancode sdl;
  const char* name;
};
constexpr SpecialKey SPECIAL_KEYS[] = {
    {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, "Right"},
    {SDL_SCANCODE_PAGEUP, "PgUp"},
    {SDL_SCANCODE_PAGEDOWN, "PgDn"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_INSERT, "Ins"},
    {SDL_SCANCODE_DELETE, "Del"},
    {SDL_SCANCODE_ESCAPE, "Esc"},
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_KP_ENTER, "Enter"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},
    {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_F12, "F12"},
};

// SDL's video subsystem, held for as long as a window exists.
class SdlVideo {
 public:
  SdlVideo() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the host handles SIGINT and SIGTERM
    // The picture is painted straight into the window's own framebuffer, and only the rows
    // that changed are sent; a GL context would cost far more where GL is itself software
    // (Xvfb, virtual machines).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    QuietStderr quiet;
    initialised_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!initialised_) return;
    // Without a display SDL settles for drivers that show nothing to anyone.
    std::string driver = SDL_GetCurrentVideoDriver();
    ok_ = driver != "offscreen" && driver != "dummy" && driver != "evdev";
    if (!ok_) SDL_SetError("no display to open a window on");
  }
  ~SdlVideo() {
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last one out shuts SDL down whole, releasing what it holds beyond the subsystems.
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  bool ok() const { return ok_; }

 private:
  bool initialised_ = false;
  bool ok_ = false;
};

class WindowFrontEnd : public FrontEnd {
 public:
  WindowFrontEnd(Machine& m, const WindowSettings& settings)
      : FrontEnd(m, true, true), settings_(settings) {}
  ~WindowFrontEnd() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (stage_) SDL_FreeSurface(stage_);
    if (window_) SDL_DestroyWindow(window_);
  }

  bool open(std::string& error) {
    if (!video_.ok()) {
      error = std::string("cannot start SDL video: ") + SDL_GetError();
      return false;
    }
    const PixelSize shape = window_shape();
    SDL_Rect usable{0, 0, shape.w, shape.h};
    const bool desktop_known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    PixelSize size = desktop_known
                         ? default_window_size(shape, {usable.w, usable.h}, {}, settings_.scale)
                         : default_window_size(shape, shape, {}, settings_.scale);
    std::string gpu_name;
    const bool use_gpu =
        settings_.renderer == WindowRenderer::gpu ||
        (settings_.renderer == WindowRenderer::automatic && hardware_gpu_available(gpu_name));
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    // The renderer draws in the display's own pixels on a high-density screen; the
    // framebuffer path paints the window's logical pixels and lets the desktop scale them.
    if (use_gpu) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(settings_.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                               SDL_WINDOWPOS_UNDEFINED, size.w, size.h, flags);
    if (window_ == nullptr) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    if (desktop_known && settings_.scale == 0 && !settings_.fullscreen) {
      usable_ = {usable.w, usable.h};
      opened_size_ = size;
      fit_to_frame();
    }
    SDL_SetWindowMinimumSize(window_, shape.w / 4, shape.h / 4);
    if (use_gpu) {
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
      if (renderer_ != nullptr) return started();
    }
    if (SDL_GetWindowSurface(window_) == nullptr) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      return false;
    }
    return started();
  }

  bool started() {
    SDL_StartTextInput();
    return true;
  }

  void finish(bool wait) override {
    draw(machine_.now(), true);
    if (!wait || closed_ || picture_.all_black()) return;
    SDL_SetWindowTitle(window_,
                       (hint_.name + ": ended; a key or a click closes the window").c_str());
    ended_ = true;
    while (!closed_ && close_signal_received() == 0) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, FINISH_WAIT_MS)) {
        handle(e, false);
        while (SDL_PollEvent(&e)) handle(e, false);
      }
      if (dirty_window_) draw(machine_.now(), true);
    }
  }

 protected:
  void frame(VirtualTime when) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e, true);
    draw(when, false);
  }

 private:
  // The frame is known once the window manager has put one around the window, which may be
  // a moment after it opened: the window then shrinks once if the frame would push it off
  // the usable area.
  void fit_to_frame() {
    if (usable_.w == 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0 || top + left == 0)
      return;
    PixelSize framed = default_window_size(window_shape(), usable_, {top, left, bottom, right});
    if (!(framed == opened_size_)) SDL_SetWindowSize(window_, framed.w, framed.h);
    usable_ = {};
  }

  // The picture's shape on the screen: the CRT's 4:3, or the image's own pixels.
  PixelSize window_shape() const {
    if (settings_.aspect == Aspect::crt)
      return {TEXT_IMAGE_WIDTH, TEXT_IMAGE_WIDTH * CRT_HEIGHT / CRT_WIDTH};
    if (picture_.width() > 0) return {picture_.width(), picture_.height()};
    return {TEXT_IMAGE_WIDTH, TEXT_IMAGE_HEIGHT};
  }

  // Repaints what changed: the rows of the index picture that differ, all of it when the
  // DAC changed (a fade costs one table lookup a pixel, no glyph is redrawn), everything
  // when the window did. Only the repainted band is sent to the display.
  void draw(VirtualTime when, bool force) {
    Vga* v = vga();
    if (v == nullptr) return;
    VgaView view = vga_view(machine_, *v);
    std::uint64_t frame = Vga::frame_at(when);
    PictureChange change = picture_.update(view, frame);
    // The hint may read the screen (scroller's rows): asked again only when it changed.
    if (!ended_ && (change.any() || title_.empty())) {
      std::string title = hint_.line();
      if (title != title_) {
        title_ = title;
        SDL_SetWindowTitle(window_, title_.c_str());
      }
    }
    if (renderer_ != nullptr) {
      draw_on_gpu(change, force);
      return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    bool whole = force || dirty_window_ || change.size || change.colours || surface != surface_;
    if (!whole && !change.any()) return;
    if (whole) layout(surface);
    dirty_window_ = false;
    int first = whole ? 0 : change.first_row,
        last = whole ? picture_.height() - 1 : change.last_row;
    SDL_Rect band = paint(first, last);
    if (whole) {
      SDL_UpdateWindowSurface(window_);
    } else if (band.h > 0) {
      SDL_UpdateWindowSurfaceRects(window_, &band, 1);
    }
  }

  // The graphics processor scales the picture (the 4:3 shape and the window's factor in one
  // step); the CPU only turns the rows that changed into colours and uploads them.
  void draw_on_gpu(const PictureChange& change, bool force) {
    const int w = picture_.width(), h = picture_.height();
    bool whole = force || dirty_window_ || change.size || change.colours || texture_ == nullptr;
    if (!whole && !change.any()) return;
    if (texture_ == nullptr || texture_w_ != w || texture_h_ != h) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
      texture_w_ = w;
      texture_h_ = h;
      if (texture_ == nullptr) return;
    }
    dirty_window_ = false;
    int first = whole ? 0 : change.first_row, last = whole ? h - 1 : change.last_row;
    std::array<std::uint32_t, 256> words;
    for (int i = 0; i < 256; ++i) {
      const Rgb& c = picture_.colours()[i];
      words[i] = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
    upload_.resize(static_cast<std::size_t>(w) * (last - first + 1));
    for (int y = first; y <= last; ++y) {
      const std::uint8_t* in = picture_.index_row(y);
      std::uint32_t* out = &upload_[static_cast<std::size_t>(y - first) * w];
      for (int x = 0; x < w; ++x) out[x] = words[in[x]];
    }
    SDL_Rect rows{0, first, w, last - first + 1};
    SDL_UpdateTexture(texture_, &rows, upload_.data(), w * 4);
    SDL_GetRendererOutputSize(renderer_, &output_.w, &output_.h);
    PixelSize shape = window_shape();
    PixelRect d = picture_destination(output_, shape, settings_.smooth);
    dest_ = SDL_Rect{d.x, d.y, d.w, d.h};
    bool whole_factor = d.w % shape.w == 0 && d.h % shape.h == 0 && d.w / shape.w == d.h / shape.h;
    SDL_SetTextureScaleMode(texture_, whole_factor ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest_);
    SDL_RenderPresent(renderer_);
  }

  // A new window size, surface or picture size: where the picture goes, its row and column
  // maps, the colours in the surface's format, and black around it.
  void layout(SDL_Surface* surface) {
    surface_ = surface;
    output_ = {surface->w, surface->h};
    PixelSize shape = window_shape();
    PixelRect d = picture_destination({surface->w, surface->h}, shape, settings_.smooth);
    dest_ = SDL_Rect{d.x, d.y, d.w, d.h};
    // Whole factors are drawn straight into the window; any other size is drawn at the shape
    // and filtered into place.
    smooth_ = d.w % shape.w != 0 || d.h % shape.h != 0 || d.w / shape.w != d.h / shape.h;
    PixelSize drawn = smooth_ ? shape : PixelSize{d.w, d.h};
    if (smooth_ && (stage_ == nullptr || stage_->w != shape.w || stage_->h != shape.h ||
                    stage_->format->format != surface->format->format)) {
      if (stage_) SDL_FreeSurface(stage_);
      stage_ = SDL_CreateRGBSurfaceWithFormat(0, shape.w, shape.h, 32, surface->format->format);
    }
    columns_.resize(static_cast<std::size_t>(drawn.w));
    for (int x = 0; x < drawn.w; ++x)
      columns_[x] = static_cast<int>(static_cast<long long>(x) * picture_.width() / drawn.w);
    rows_.resize(static_cast<std::size_t>(drawn.h));
    for (int y = 0; y < drawn.h; ++y)
      rows_[y] = static_cast<int>(static_cast<long long>(y) * picture_.height() / drawn.h);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  }

  // Paints the picture's rows first..last into the window (through the stage when the
  // factor is not whole) and returns the window's rectangle that changed.
  SDL_Rect paint(int first, int last) {
    SDL_Surface* target = smooth_ ? stage_ : surface_;
    if (target == nullptr || target->format->BytesPerPixel != 4 || first > last) return {};
    std::array<std::uint32_t, 256> words;
    for (int i = 0; i < 256; ++i) {
      const Rgb& c = picture_.colours()[i];
      words[i] = SDL_MapRGB(target->format, c.r, c.g, c.b);
    }
    const int ox = smooth_ ? 0 : dest_.x, oy = smooth_ ? 0 : dest_.y;
    const int height = static_cast<int>(rows_.size()), width = static_cast<int>(columns_.size());
    // The output rows that show picture rows first..last: rows_ never decreases.
    int from =
        static_cast<int>(std::lower_bound(rows_.begin(), rows_.end(), first) - rows_.begin());
    int to = static_cast<int>(std::upper_bound(rows_.begin(), rows_.end(), last) - rows_.begin());
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    for (int y = from; y < to && y < height; ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(oy + y) *
                                                              target->pitch) +
                  ox;
      // A row that shows what the row above shows (the same picture row, or a picture row
      // equal to the one before it: glyphs repeat rows, blank and block rows abound) is a copy.
      if (y > from && (rows_[y] == rows_[y - 1] ||
                       (rows_[y] == rows_[y - 1] + 1 && picture_.same_as_row_above(rows_[y])))) {
        std::memcpy(out, reinterpret_cast<std::uint8_t*>(out) - target->pitch,
                    static_cast<std::size_t>(width) * 4);
        continue;
      }
      const std::uint8_t* in = picture_.index_row(rows_[y]);
      const int source_width = picture_.width();
      if (width == source_width) {
        for (int x = 0; x < width; ++x) out[x] = words[in[x]];
      } else if (width == 2 * source_width) {
        for (int x = 0; x < source_width; ++x) out[2 * x] = out[2 * x + 1] = words[in[x]];
      } else {
        for (int x = 0; x < width; ++x) out[x] = words[in[columns_[x]]];
      }
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (!smooth_) return SDL_Rect{dest_.x, dest_.y + from, dest_.w, to - from};
    SDL_Rect src{0, from, stage_->w, to - from};
    // The filter reads neighbouring rows, so the band is widened by one on each side.
    src.y = std::max(0, src.y - 1);
    src.h = std::min(stage_->h - src.y, to - from + 2);
    SDL_Rect out{dest_.x, dest_.y + src.y * dest_.h / stage_->h, dest_.w, 0};
    int out_end = dest_.y + (src.y + src.h) * dest_.h / stage_->h;
    out.h = out_end - out.y;
    if (out.h <= 0) return {};
    SDL_SoftStretchLinear(stage_, &src, surface_, &out);
    return out;
  }

  void handle(const SDL_Event& e, bool running) {
    switch (e.type) {
      case SDL_QUIT:
        close();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          close();
        } else {
          dirty_window_ = true;
          fit_to_frame();
        }
        break;
      case SDL_KEYDOWN:
        on_key(e.key, running);
        break;
      case SDL_TEXTINPUT:
        if (running) on_text(e.text.text);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (!running && ended_) close();
        if (running) on_mouse();
        break;
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONUP:
        if (running) on_mouse();
        break;
      default:
        break;
    }
  }

  void close() {
    if (!closed_) machine_.request_close(0);
    closed_ = true;
  }

  void on_key(const SDL_KeyboardEvent& k, bool running) {
    SDL_Keymod mod = static_cast<SDL_Keymod>(k.keysym.mod);
    bool alt = mod & KMOD_ALT, ctrl = mod & KMOD_CTRL;
    if (k.keysym.scancode == SDL_SCANCODE_F11 ||
        (alt && (k.keysym.scancode == SDL_SCANCODE_RETURN ||
                 k.keysym.scancode == SDL_SCANCODE_KP_ENTER))) {
      if (k.repeat == 0) toggle_fullscreen();
      return;
    }
    if (!running) {
      // After the end any key closes the window (not a held key's repeats, nor a key going up).
      if (ended_ && k.repeat == 0) close();
      return;
    }
    for (const SpecialKey& s : SPECIAL_KEYS)
      if (s.sdl == k.keysym.scancode) {
        keyboard_press(machine_, *key_for_name(s.name));
        return;
      }
    // Ctrl and Alt combinations type no text, so they are taken from the key itself.
    SDL_Keycode sym = k.keysym.sym;
    if (sym < 0x80 && (ctrl || alt)) {
      auto key = ctrl ? key_for_ctrl(static_cast<char>(sym)) : key_for_alt(static_cast<char>(sym));
      if (key) keyboard_press(machine_, *key);
    }
  }

  void on_text(const char* utf8) {
    // Decode UTF-8 and type each character that code page 437 has.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p != 0) {
      char32_t cp = *p;
      int extra = cp < 0x80 ? 0 : (cp & 0xE0) == 0xC0 ? 1 : (cp & 0xF0) == 0xE0 ? 2 : 3;
      if (extra > 0) cp &= 0x3F >> extra;
      ++p;
      for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
      int code = cp437_from_unicode(cp);
      if (code > 0) keyboard_press(machine_, key_for_char(static_cast<unsigned char>(code)));
    }
  }

  void on_mouse() {
    int wx = 0, wy = 0;
    Uint32 state = SDL_GetMouseState(&wx, &wy);
    // Window coordinates to output pixels (they differ on high-density displays).
    int win_w = 1, win_h = 1, out_w = 1, out_h = 1;
    SDL_GetWindowSize(window_, &win_w, &win_h);
    if (output_.w > 0) {
      out_w = output_.w;
      out_h = output_.h;
    }
    double px = static_cast<double>(wx) * out_w / win_w,
           py = static_cast<double>(wy) * out_h / win_h;
    if (dest_.w <= 0 || dest_.h <= 0) return;
    double ix = (px - dest_.x) * picture_.width() / dest_.w;
    double iy = (py - dest_.y) * picture_.height() / dest_.h;
    ix = std::clamp(ix, 0.0, picture_.width() - 1.0);
    iy = std::clamp(iy, 0.0, picture_.height() - 1.0);
    std::uint16_t x = 0, y = 0;
    if (picture_.width() == TEXT_IMAGE_WIDTH) {
      x = static_cast<std::uint16_t>(static_cast<int>(ix) / CELL_WIDTH * CELL_UNITS);
      y = static_cast<std::uint16_t>(static_cast<int>(iy) / CELL_HEIGHT * CELL_UNITS);
    } else {  // mode 13h: the driver counts x in 640ths and y in lines
      x = static_cast<std::uint16_t>(ix);
      y = static_cast<std::uint16_t>(iy / 2);
    }
    std::uint8_t buttons = 0;
    if (state & SDL_BUTTON(SDL_BUTTON_LEFT)) buttons |= MOUSE_LEFT;
    if (state & SDL_BUTTON(SDL_BUTTON_RIGHT)) buttons |= MOUSE_RIGHT;
    if (x == mouse_x_ && y == mouse_y_ && buttons == mouse_buttons_) return;
    mouse_x_ = x;
    mouse_y_ = y;
    mouse_buttons_ = buttons;
    mouse_set_state(machine_, x, y, buttons);
  }

  void toggle_fullscreen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_window_ = true;
  }

  SdlVideo video_;
  WindowSettings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // with a graphics processor; else the framebuffer
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  std::vector<std::uint32_t> upload_;
  PixelSize output_;                // the window's size in pixels
  SDL_Surface* surface_ = nullptr;  // the window's own pixels, owned by SDL
  SDL_Surface* stage_ = nullptr;    // the picture at its shape, for a filtered fit
  bool smooth_ = false;
  PixelSize usable_, opened_size_;  // while the window's frame is not yet known
  SDL_Rect dest_{};
  std::vector<int> columns_, rows_;  // output column and row to picture column and row
  VgaRenderer picture_;              // the index picture and colours, kept between frames
  std::string title_;
  bool ended_ = false;
  bool dirty_window_ = true;
  bool closed_ = false;
  std::uint16_t mouse_x_ = 0xFFFF, mouse_y_ = 0xFFFF;
  std::uint8_t mouse_buttons_ = 0;
};

}  // namespace

std::unique_ptr<FrontEnd> make_window_front_end(Machine& m, const WindowSettings& settings,
                                                std::string& error) {
  auto w = std::make_unique<WindowFrontEnd>(m, settings);
  if (!w->open(error)) return nullptr;
  return w;
}

bool window_available() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x == nullptr || *x == 0) && (wayland == nullptr || *wayland == 0)) return false;
  SdlVideo video;
  return video.ok();
}
