// The SDL2 window: the rendered VGA picture scaled to a 4:3 CRT shape (or square pixels) by
// a whole factor (or filtered, below two or on request) through one of the painters of
// window_painter.h, fullscreen on Alt+Enter or F11, keys as PC scan codes, the mouse in the
// driver's coordinates. Ctrl+F5 saves a screenshot and Alt+Pause holds the PC, keys no DOS
// program here reads (the door's sysop keys are F1-F10, Alt and letters, Alt and F-keys).
// Closing the window asks the program to end through its exit chain; after the program's end
// a key or a click closes it.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "host/close_signals.h"
#include "host/cp437.h"
#include "host/front_end.h"
#include "host/gpu_probe.h"
#include "host/pc_keys.h"
#include "host/pty_console.h"
#include "host/quiet_stderr.h"
#include "host/screen_dumps.h"
#include "host/vga_render.h"
#include "host/window_events.h"
#include "host/window_layout.h"
#include "host/window_manager.h"
#include "host/window_painter.h"
#include "platform/chips/vga.h"
#include "platform/pc.h"
#include "platform/services/keyboard_bios.h"
#include "platform/services/mouse.h"

namespace {

constexpr int CRT_WIDTH = 4, CRT_HEIGHT = 3;
constexpr std::uint16_t CELL_UNITS = 8;  // mouse driver units per text cell
constexpr int FINISH_WAIT_MS = 50;
constexpr int CONSOLE_FRAME_MS = 16;  // a shell-out's screen is looked at about 60 times a second
// The window's own keys, named in its title after the program's.
constexpr const char* HOST_KEYS = "F11 fullscreen, Ctrl+F5 screenshot, Alt+Pause pause";
// How long the title shows a screenshot's path.
constexpr std::chrono::seconds NOTICE_SPAN{3};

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
  WindowFrontEnd(Pc& pc, const WindowSettings& settings)
      : FrontEnd(pc, true, true), settings_(settings) {}
  ~WindowFrontEnd() override {
    painter_.reset();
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
    const PixelSize room = desktop_known ? PixelSize{usable.w, usable.h} : shape;
    scale_ = settings_.scale;
    if (scale_ > 0 && desktop_known && !scale_fits(shape, room, {}, scale_)) {
      scale_ = 0;
      const PixelSize fits = default_window_size(shape, room, {}, 0, settings_.smooth);
      std::cerr << settings_.title << ": --scale=" << settings_.scale << " would make the window "
                << shape.w * settings_.scale << "x" << shape.h * settings_.scale
                << ", larger than the screen's usable " << room.w << "x" << room.h
                << "; it opens at " << fits.w << "x" << fits.h << "\n";
    }
    PixelSize size = default_window_size(shape, room, {}, scale_, settings_.smooth);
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
    window_manager_ = window_manager_present(window_);
    if (settings_.fullscreen && !window_manager_) {
      SDL_SetWindowFullscreen(window_, 0);
      cover_screen(true);
    }
    if (desktop_known && scale_ == 0 && !settings_.fullscreen) {
      usable_ = {usable.w, usable.h};
      opened_size_ = size;
      fit_to_frame();
    }
    SDL_SetWindowMinimumSize(window_, shape.w / 4, shape.h / 4);
    if (use_gpu) painter_ = make_gpu_painter(window_, error);
    if (painter_ == nullptr) painter_ = make_framebuffer_painter(window_, error);
    if (painter_ == nullptr) return false;
    pump_gate_.emplace(window_);
    error.clear();
    SDL_StartTextInput();
    return true;
  }

  void finish(bool wait) override {
    draw(machine_.now(), true);
    if (!wait || closed_ || picture_.all_black()) return;
    ended_ = true;
    show_title();
    while (!closed_ && close_signal_received() == 0) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, FINISH_WAIT_MS)) {
        handle(e, false);
        while (SDL_PollEvent(&e)) handle(e, false);
      }
      if (dirty_window_) draw(machine_.now(), true);
      expire_notice();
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
    console_shown_ = true;
    while (running) {
      running = console->pump(CONSOLE_FRAME_MS);
      SDL_Event e;
      while (SDL_PollEvent(&e)) console_event(*console, e);
      console->cells(shown);
      std::memcpy(screen, shown.data(), shown.size());
      draw(machine_.now(), false);
    }
    std::memcpy(screen, saved.data(), saved.size());
    console_shown_ = false;
    return console->result();
  }

 protected:
  void frame(VirtualTime when) override {
    SDL_Event e;
    if (pump_gate_->pump_now(displayed_))
      while (SDL_PollEvent(&e)) handle(e, true);
    displayed_ = false;
    expire_notice();
    draw(when, false);
    if (pause_asked_) hold();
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
    PixelSize framed = default_window_size(window_shape(), usable_, {top, left, bottom, right}, 0,
                                           settings_.smooth);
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

  // Repaints what changed: the rows of the index picture that differ, all of it when a
  // colour on the screen changed (a fade costs one table lookup a pixel, no glyph is
  // redrawn), everything when the window did.
  void draw(VirtualTime when, bool force) {
    Vga* v = vga();
    if (v == nullptr) return;
    VgaView view = vga_view(pc_);
    if (console_shown_) view.cursor_visible = false;  // the console draws its own cursor
    PictureChange change = picture_.update(view, Vga::frame_at(when));
    // The hint may read the screen (scroller's rows): asked again only when it changed.
    if (change.any() || title_.empty()) show_title();
    painter_->show(picture_, change, window_shape(), settings_.smooth, force || dirty_window_);
    displayed_ = displayed_ || change.any() || force || dirty_window_;
    dirty_window_ = false;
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
    if (ctrl && !alt && k.keysym.scancode == SDL_SCANCODE_F5) {
      if (k.repeat == 0) take_screenshot();
      return;
    }
    if (alt && k.keysym.scancode == SDL_SCANCODE_PAUSE) {
      if (k.repeat == 0) {
        if (paused_)
          paused_ = false;  // the hold's loop ends
        else if (running)
          pause_asked_ = true;  // held once the frame's events are through
      }
      return;
    }
    if (!running) {
      // After the end any key closes the window: not a held key's repeats, nor a modifier on
      // its own (Alt on the way to Alt+Tab), nor a key going up.
      const bool modifier =
          k.keysym.scancode >= SDL_SCANCODE_LCTRL && k.keysym.scancode <= SDL_SCANCODE_RGUI;
      if (ended_ && k.repeat == 0 && !modifier) close();
      return;
    }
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
    // Type each character that code page 437 has.
    for (char32_t cp : decode_utf8(utf8)) {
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
    const PixelSize output = painter_->output();
    const PixelRect dest = painter_->destination();
    if (output.w > 0) {
      out_w = output.w;
      out_h = output.h;
    }
    double px = static_cast<double>(wx) * out_w / win_w,
           py = static_cast<double>(wy) * out_h / win_h;
    if (dest.w <= 0 || dest.h <= 0) return;
    double ix = (px - dest.x) * picture_.width() / dest.w;
    double iy = (py - dest.y) * picture_.height() / dest.h;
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
    if (!window_manager_) return cover_screen(!covering_);
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_window_ = true;
  }

  // Fullscreen without a window manager: the window covers the display itself, unframed at
  // its origin and size, and gets its windowed place and size back afterwards.
  void cover_screen(bool on) {
    if (on == covering_) return;
    if (on) {
      SDL_Rect screen{};
      if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &screen) != 0)
        return;
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, screen.x, screen.y);
      SDL_SetWindowSize(window_, screen.w, screen.h);
    } else {
      SDL_SetWindowBordered(window_, SDL_TRUE);
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
    covering_ = on;
    dirty_window_ = true;
  }

  // Ctrl+F5: the screen as the window shows it (the VGA's own pixels, as --dump-screen) to a
  // PNG in the host's current directory; the title names it for a moment.
  void take_screenshot() {
    auto written = write_screenshot(pc_, hint_.name, {}, std::time(nullptr));
    if (auto* path = std::get_if<std::filesystem::path>(&written)) {
      notice_ = hint_.name + ": screenshot " + path->string();
    } else {
      notice_ = hint_.name + ": no screenshot: " + std::get<std::string>(written);
      std::cerr << notice_ << "\n";
    }
    notice_until_ = std::chrono::steady_clock::now() + NOTICE_SPAN;
    show_title();
  }

  void expire_notice() {
    if (notice_.empty() || std::chrono::steady_clock::now() < notice_until_) return;
    notice_.clear();
    show_title();
  }

  // Alt+Pause: the PC stands still, virtual time with it, until Alt+Pause again or the window
  // closes; the window's own keys go on working meanwhile, the program's wait.
  void hold() {
    pause_asked_ = false;
    paused_ = true;
    notice_.clear();
    machine_.clock().pause();
    show_title();
    while (paused_ && !closed_ && close_signal_received() == 0) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, FINISH_WAIT_MS)) {
        handle(e, false);
        while (SDL_PollEvent(&e)) handle(e, false);
      }
      if (dirty_window_) draw(machine_.now(), true);
      expire_notice();
    }
    paused_ = false;
    machine_.clock().resume();
    show_title();
  }

  // The title: a screenshot's path for a moment, else that the program ended or is paused,
  // else its hint and the window's own keys.
  std::string wanted_title() const {
    if (!notice_.empty()) return notice_;
    if (ended_) return hint_.name + ": ended; a key or a click closes the window";
    if (paused_) return hint_.name + ": paused; Alt+Pause goes on";
    return hint_.line() + "; " + HOST_KEYS;
  }
  void show_title() {
    std::string title = wanted_title();
    if (title == title_) return;
    title_ = std::move(title);
    SDL_SetWindowTitle(window_, title_.c_str());
  }

  SdlVideo video_;
  WindowSettings settings_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowPainter> painter_;
  std::optional<EventPumpGate> pump_gate_;
  bool displayed_ = true;           // the picture went to the display since the last frame
  PixelSize usable_, opened_size_;  // while the window's frame is not yet known
  VgaRenderer picture_;             // the index picture and colours, kept between frames
  std::string title_;
  std::string notice_;  // a screenshot's path, shown in the title until notice_until_
  std::chrono::steady_clock::time_point notice_until_;
  int scale_ = 0;               // --scale where it fits the screen, else 0
  bool window_manager_ = true;  // one puts the window in fullscreen; else it covers the screen
  bool covering_ = false;       // it does so now
  SDL_Rect windowed_{};         // its place and size before
  bool pause_asked_ = false, paused_ = false;
  bool ended_ = false;
  bool dirty_window_ = true;
  bool closed_ = false;
  bool console_shown_ = false;  // a shell-out's program is on the screen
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
