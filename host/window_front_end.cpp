// The SDL2 window: the rendered VGA picture scaled to a 4:3 CRT shape (or square pixels) by
// a whole factor, fullscreen on Alt+Enter or F11, keys as PC scan codes, the mouse in the
// driver's coordinates. Closing the window asks the program to end through its exit chain.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/close_signals.h"
#include "host/cp437.h"
#include "host/front_end.h"
#include "host/pc_keys.h"
#include "host/pty_console.h"
#include "host/quiet_stderr.h"
#include "host/vga_render.h"
#include "platform/chips/vga.h"
#include "platform/pc.h"
#include "platform/services/keyboard_bios.h"
#include "platform/services/mouse.h"

namespace {

constexpr int CRT_WIDTH = 4, CRT_HEIGHT = 3;
constexpr std::uint16_t CELL_UNITS = 8;  // mouse driver units per text cell
constexpr int FINISH_WAIT_MS = 50;
constexpr int CONSOLE_FRAME_MS = 16;  // a shell-out's screen is looked at about 60 times a second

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
    // One 720x400 picture, redrawn only when it changes, is light work for the software
    // renderer on the window's own framebuffer; a GL context would cost far more where GL is
    // itself software (Xvfb, virtual machines) and gains nothing on a real GPU.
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
  WindowFrontEnd(Pc& pc, const WindowSettings& settings)
      : FrontEnd(pc, true), settings_(settings) {}
  ~WindowFrontEnd() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }

  bool open(std::string& error) {
    if (!video_.ok()) {
      error = std::string("cannot start SDL video: ") + SDL_GetError();
      return false;
    }
    int base_w = TEXT_IMAGE_WIDTH;
    int base_h = settings_.aspect == Aspect::crt ? TEXT_IMAGE_WIDTH * CRT_HEIGHT / CRT_WIDTH
                                                 : TEXT_IMAGE_HEIGHT;
    int scale = settings_.scale;
    if (scale <= 0) {
      SDL_Rect usable{0, 0, base_w, base_h};
      SDL_GetDisplayUsableBounds(0, &usable);
      scale = std::max(1, std::min(usable.w / base_w, usable.h / base_h));
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(settings_.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                               SDL_WINDOWPOS_UNDEFINED, base_w * scale, base_h * scale, flags);
    if (window_ == nullptr) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    SDL_SetWindowMinimumSize(window_, base_w / 2, base_h / 2);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_StartTextInput();
    return true;
  }

  void finish(bool wait) override {
    draw(machine_.now(), true);
    if (!wait || closed_) return;
    while (!closed_ && close_signal_received() == 0) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, FINISH_WAIT_MS)) {
        handle(e, false);
        while (SDL_PollEvent(&e)) handle(e, false);
      }
      if (dirty_window_) draw(machine_.now(), true);
    }
  }

  // The child runs on a pseudo-terminal drawn over the local screen, typed at from the
  // window's keyboard; the PC stands still meanwhile and gets its screen back afterwards.
  std::optional<HostProgramResult> run_program(const std::vector<std::string>& argv,
                                               const std::filesystem::path& dir) override {
    std::string error;
    auto console = PtyConsole::start(argv, dir, error);
    if (!console) return HostProgramResult{};
    std::uint8_t* screen = machine_.host_ptr(machine_.text_screen_linear());
    std::array<std::uint8_t, TEXT_CELLS * 2> saved, shown;
    std::memcpy(saved.data(), screen, saved.size());
    bool running = true;
    while (running) {
      running = console->pump(CONSOLE_FRAME_MS);
      SDL_Event e;
      while (SDL_PollEvent(&e)) console_event(*console, e);
      console->cells(shown);
      std::memcpy(screen, shown.data(), shown.size());
      draw(machine_.now(), false);
    }
    std::memcpy(screen, saved.data(), saved.size());
    return console->result();
  }

 protected:
  void frame(VirtualTime when) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e, true);
    draw(when, false);
  }

 private:
  // Redraws when the picture changed: screen memory, VGA state, a blink moment, the window.
  void draw(VirtualTime when, bool force) {
    Vga* v = vga();
    if (v == nullptr) return;
    VgaView view = vga_view(pc_);
    std::uint64_t frame = Vga::frame_at(when);
    const std::uint8_t* memory = view.mode == MODE_GRAPHICS ? view.graphics : view.text;
    std::size_t bytes =
        view.mode == MODE_GRAPHICS ? GRAPHICS_WIDTH * GRAPHICS_HEIGHT : TEXT_CELLS * 2;
    std::uint64_t blink_state = picture_blinks(view) ? (frame / (CURSOR_BLINK_PERIOD / 2)) % 4 : 0;
    bool changed = force || dirty_window_ || v->changes() != last_changes_ ||
                   view.pointer_cell != last_pointer_ || blink_state != last_blink_ ||
                   shown_.size() != bytes || std::memcmp(shown_.data(), memory, bytes) != 0;
    if (!changed) return;
    last_changes_ = v->changes();
    last_pointer_ = view.pointer_cell;
    last_blink_ = blink_state;
    shown_.assign(memory, memory + bytes);
    dirty_window_ = false;
    int width = VgaRenderer::width_for(view), height = VgaRenderer::height_for(view);
    if (texture_ == nullptr || texture_w_ != width || texture_h_ != height) {
      if (texture_) SDL_DestroyTexture(texture_);
      // The window's own pixel format, filled in place: nothing to convert on the way.
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   width, height);
      texture_w_ = width;
      texture_h_ = height;
    }
    if (texture_ == nullptr) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    picture_.render_xrgb(view, frame, static_cast<std::uint32_t*>(pixels),
                         static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
    SDL_UnlockTexture(texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    dest_ = destination();
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest_);
    SDL_RenderPresent(renderer_);
  }

  // Where the picture goes in the window: the CRT's 4:3 or the image's own shape, by the
  // largest whole factor that fits (a fraction only when even 1 does not fit), centred.
  SDL_Rect destination() const {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    int base_w = picture_.width(), base_h = picture_.height();
    if (settings_.aspect == Aspect::crt) {
      base_w = TEXT_IMAGE_WIDTH;
      base_h = TEXT_IMAGE_WIDTH * CRT_HEIGHT / CRT_WIDTH;
    }
    int k = std::min(out_w / base_w, out_h / base_h);
    int w = base_w * k, h = base_h * k;
    if (k == 0) {
      double f = std::min(static_cast<double>(out_w) / base_w, static_cast<double>(out_h) / base_h);
      w = static_cast<int>(base_w * f);
      h = static_cast<int>(base_h * f);
    }
    return SDL_Rect{(out_w - w) / 2, (out_h - h) / 2, w, h};
  }

  void handle(const SDL_Event& e, bool running) {
    switch (e.type) {
      case SDL_QUIT:
        close();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
          close();
        else
          dirty_window_ = true;
        break;
      case SDL_KEYDOWN:
        on_key(e.key, running);
        break;
      case SDL_TEXTINPUT:
        if (running) on_text(e.text.text);
        break;
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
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

  void console_event(PtyConsole& console, const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        console.hang_up();
        close();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          console.hang_up();
          close();
        } else {
          dirty_window_ = true;
        }
        break;
      case SDL_KEYDOWN: {
        SDL_Keymod mod = static_cast<SDL_Keymod>(e.key.keysym.mod);
        bool alt = mod & KMOD_ALT, ctrl = mod & KMOD_CTRL;
        if (e.key.keysym.scancode == SDL_SCANCODE_F11) {
          if (e.key.repeat == 0) toggle_fullscreen();
          return;
        }
        for (const SpecialKey& s : SPECIAL_KEYS)
          if (s.sdl == e.key.keysym.scancode) return console.press(s.name, ctrl, alt);
        SDL_Keycode sym = e.key.keysym.sym;
        if (sym < 0x80 && (ctrl || alt)) console.type(static_cast<char32_t>(sym), ctrl, alt);
        break;
      }
      case SDL_TEXTINPUT:
        for (char32_t cp : decode_utf8(e.text.text)) console.type(cp, false, false);
        break;
      default:
        break;
    }
  }

  static std::vector<char32_t> decode_utf8(const char* utf8) {
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p != 0) {
      char32_t cp = *p;
      int extra = cp < 0x80 ? 0 : (cp & 0xE0) == 0xC0 ? 1 : (cp & 0xF0) == 0xE0 ? 2 : 3;
      if (extra > 0) cp &= 0x3F >> extra;
      ++p;
      for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
      out.push_back(cp);
    }
    return out;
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
    if (!running) return;
    for (const SpecialKey& s : SPECIAL_KEYS)
      if (s.sdl == k.keysym.scancode) {
        keyboard_press(pc_.keyboard_bios, *key_for_name(s.name));
        return;
      }
    // Ctrl and Alt combinations type no text, so they are taken from the key itself.
    SDL_Keycode sym = k.keysym.sym;
    if (sym < 0x80 && (ctrl || alt)) {
      auto key = ctrl ? key_for_ctrl(static_cast<char>(sym)) : key_for_alt(static_cast<char>(sym));
      if (key) keyboard_press(pc_.keyboard_bios, *key);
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
      if (code > 0)
        keyboard_press(pc_.keyboard_bios, key_for_char(static_cast<unsigned char>(code)));
    }
  }

  void on_mouse() {
    int wx = 0, wy = 0;
    Uint32 state = SDL_GetMouseState(&wx, &wy);
    // Window coordinates to output pixels (they differ on high-density displays).
    int win_w = 1, win_h = 1, out_w = 1, out_h = 1;
    SDL_GetWindowSize(window_, &win_w, &win_h);
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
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
    mouse_set_state(pc_.mouse.get(), x, y, buttons);
  }

  void toggle_fullscreen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_window_ = true;
  }

  SdlVideo video_;
  WindowSettings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  SDL_Rect dest_{};
  VgaRenderer picture_;  // the rendered screen, kept between frames
  std::vector<std::uint8_t> shown_;
  std::uint64_t last_changes_ = ~0ull;
  std::uint64_t last_blink_ = ~0ull;
  int last_pointer_ = -2;
  bool dirty_window_ = true;
  bool closed_ = false;
  std::uint16_t mouse_x_ = 0xFFFF, mouse_y_ = 0xFFFF;
  std::uint8_t mouse_buttons_ = 0;
};

}  // namespace

std::unique_ptr<FrontEnd> make_window_front_end(Pc& pc, const WindowSettings& settings,
                                                std::string& error) {
  auto w = std::make_unique<WindowFrontEnd>(pc, settings);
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
