// The browser's front-end (a WebAssembly build): the picture the window shows, drawn by the
// same VGA renderer, on the page's canvas; keys and the mouse from the page's events, as the
// window takes them; idle waits and long runs of work hand the thread back to the browser.
//
// The program keeps its own loops (a retrace wait, a key wait), so it cannot be cut into
// slices per animation frame without rewriting it; instead the build runs it under
// emscripten's asyncify, and a sleep here unwinds the whole call stack to the browser and
// winds it back when the sleep is over. The page's script (web/quern.js) gives the hooks
// below as Module.quernPage.
#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/browser_audio_sink.h"
#include "host/cp437.h"
#include "host/front_end.h"
#include "host/pc_keys.h"
#include "host/vga_render.h"
#include "platform/chips/vga.h"
#include "platform/pc.h"
#include "platform/services/keyboard_bios.h"
#include "platform/services/mouse.h"

namespace {

// The page gets the thread back at least this often while the program works without idling
// (a sim clock run, a long computation), so it never holds one task for long.
constexpr double YIELD_AFTER_MS = 8.0;
constexpr std::uint16_t CELL_UNITS = 8;  // mouse driver units per text cell
// A browser's timer may wake the page this late (a busy frame, a collection); virtual time
// trails by as much rather than skip the moment it waited for.
constexpr VirtualTime MAX_WAKE_LATENESS = 50 * NS_PER_MS;

// One event from the page's queue, as quern.js fills it.
enum PageEventKind : std::int32_t { PAGE_NONE = 0, PAGE_KEY = 1, PAGE_MOUSE = 2, PAGE_CLOSE = 3 };
enum PageModifier : std::int32_t { MOD_CTRL = 1, MOD_ALT = 2 };
struct PageEvent {
  std::int32_t kind = PAGE_NONE;
  std::int32_t a = 0, b = 0, c = 0;  // key: character typed, modifiers; mouse: x, y, buttons
  char code[32] = {};                // key: the DOM's code of the key pressed ("ArrowUp")
};

// Keys taken by their position rather than the text they type: the DOM's code and the PC
// key's name, the names the window's own table uses.
struct SpecialKey {
  std::string_view dom_code;
  std::string_view name;
};
constexpr SpecialKey SPECIAL_KEYS[] = {
    {"ArrowUp", "Up"},     {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
    {"PageUp", "PgUp"},    {"PageDown", "PgDn"},
    {"Home", "Home"},      {"End", "End"},
    {"Insert", "Ins"},     {"Delete", "Del"},
    {"Enter", "Enter"},    {"NumpadEnter", "Enter"},
    {"Tab", "Tab"},        {"Backspace", "Backspace"},
    {"F1", "F1"},          {"F2", "F2"},
    {"F3", "F3"},          {"F4", "F4"},
    {"F5", "F5"},          {"F6", "F6"},
    {"F7", "F7"},          {"F8", "F8"},
    {"F9", "F9"},          {"F10", "F10"},
    {"F12", "F12"},
};

// clang-format off
EM_JS(void, page_show, (const std::uint32_t* pixels, int width, int height, int first_row,
                        int rows), {
  Module.quernPage.show(HEAPU8, pixels, width, height, first_row, rows);
});
EM_JS(void, page_capture, (double when_ms), { Module.quernPage.capture(when_ms); });
EM_JS(int, page_next_event, (PageEvent* out), {
  var e = Module.quernPage.nextEvent();
  if (!e) return 0;
  HEAP32[(out >> 2) + 1] = e.a | 0;
  HEAP32[(out >> 2) + 2] = e.b | 0;
  HEAP32[(out >> 2) + 3] = e.c | 0;
  stringToUTF8(e.code || "", out + 16, 32);
  return e.kind;
});
EM_JS(void, page_ended, (int code), { Module.quernPage.ended(code); });
EM_JS(void, page_title, (const char* text), { Module.quernPage.title(UTF8ToString(text)); });
EM_ASYNC_JS(void, page_sleep, (double ms), { await Module.quernPage.sleep(ms); });
// clang-format on

class BrowserFrontEnd : public FrontEnd {
 public:
  explicit BrowserFrontEnd(Pc& pc) : FrontEnd(pc, true, true) {
    last_yield_ = emscripten_get_now();
    machine_.clock().set_max_lag(MAX_WAKE_LATENESS);
    machine_.clock().set_coarse_host(true);  // performance.now() in 100 us steps
    // The real clock's idle sleeps are the browser's: the stack unwinds to it meanwhile.
    machine_.clock().set_sleeper([this](std::chrono::nanoseconds gap) {
      page_sleep(static_cast<double>(gap.count()) / 1e6);
      last_yield_ = emscripten_get_now();
    });
  }
  ~BrowserFrontEnd() override { machine_.clock().set_sleeper(nullptr); }

  void finish(bool) override {
    draw(machine_.now(), true);
    browser_audio_send();
  }

  void capture(VirtualTime when) override {
    draw(when, true);
    page_capture(static_cast<double>(when) / static_cast<double>(NS_PER_MS));
  }

 protected:
  void frame(VirtualTime when) override {
    const double start = emscripten_get_now();
    take_events();
    draw(when, false);
    browser_audio_send();
    if (start - last_yield_ >= YIELD_AFTER_MS) {
      page_sleep(0);
      last_yield_ = emscripten_get_now();
    }
    // The frame may come in the middle of the program's work (an interrupt handler's, whose
    // next one-shot timer counts from its own time): the page's own time must not make that
    // work late.
    machine_.clock().exclude_host_time(
        static_cast<VirtualTime>((emscripten_get_now() - start) * static_cast<double>(NS_PER_MS)));
  }

 private:
  // Brings the canvas up to the picture at `when`: only the rows that changed, all of them
  // when a colour did.
  void draw(VirtualTime when, bool force) {
    const PictureChange change = picture_.update(vga_view(pc_), Vga::frame_at(when));
    if (!change.any() && !force) return;
    const int width = picture_.width(), height = picture_.height();
    int first = 0, last = height - 1;
    if (!force && !change.size && !change.colours) {
      first = change.first_row;
      last = change.last_row;
    }
    pixels_.resize(static_cast<std::size_t>(width) * height);
    std::array<std::uint32_t, 256> rgba{};  // the canvas's bytes: red, green, blue, alpha
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      const Rgb c = picture_.colours()[i];
      rgba[i] = c.r | (c.g << 8) | (c.b << 16) | 0xFF000000u;
    }
    for (int y = first; y <= last; ++y) {
      const std::uint8_t* row = picture_.index_row(y);
      std::uint32_t* out = &pixels_[static_cast<std::size_t>(y) * width];
      for (int x = 0; x < width; ++x) out[x] = rgba[row[x]];
    }
    page_show(pixels_.data(), width, height, first, last - first + 1);
    // The program's keys (scroller's also says which rows are shown), as the window's title.
    if (std::string line = hint_.line(); line != title_) {
      title_ = line;
      page_title(title_.c_str());
    }
  }

  void take_events() {
    PageEvent e;
    while ((e.kind = page_next_event(&e)) != PAGE_NONE) {
      switch (e.kind) {
        case PAGE_KEY:
          on_key(e);
          break;
        case PAGE_MOUSE:
          on_mouse(e.a, e.b, static_cast<std::uint8_t>(e.c));
          break;
        case PAGE_CLOSE:
          if (!machine_.close_requested()) machine_.request_close(0);
          break;
        default:
          break;
      }
    }
  }

  void on_key(const PageEvent& e) {
    const std::string_view code(e.code);
    for (const SpecialKey& s : SPECIAL_KEYS)
      if (s.dom_code == code) {
        keyboard_press(pc_.keyboard_bios, *key_for_name(s.name));
        return;
      }
    const bool ctrl = (e.b & MOD_CTRL) != 0, alt = (e.b & MOD_ALT) != 0;
    const auto typed = static_cast<char32_t>(e.a);
    if (typed == 0) return;
    // Ctrl and Alt combinations type no text, so they are taken from the key itself.
    if ((ctrl || alt) && typed < 0x80) {
      const char c = static_cast<char>(typed >= 'A' && typed <= 'Z' ? typed - 'A' + 'a' : typed);
      auto key = ctrl ? key_for_ctrl(c) : key_for_alt(c);
      if (key) keyboard_press(pc_.keyboard_bios, *key);
      return;
    }
    const int cp437 = cp437_from_unicode(typed);
    if (cp437 > 0)
      keyboard_press(pc_.keyboard_bios, key_for_char(static_cast<unsigned char>(cp437)));
  }

  // The page gives the pointer in the picture's own pixels.
  void on_mouse(int ix, int iy, std::uint8_t buttons) {
    if (picture_.width() <= 0) return;
    ix = std::clamp(ix, 0, picture_.width() - 1);
    iy = std::clamp(iy, 0, picture_.height() - 1);
    std::uint16_t x = 0, y = 0;
    if (picture_.width() == TEXT_IMAGE_WIDTH) {
      x = static_cast<std::uint16_t>(ix / CELL_WIDTH * CELL_UNITS);
      y = static_cast<std::uint16_t>(iy / CELL_HEIGHT * CELL_UNITS);
    } else {  // mode 13h: the driver counts x in 640ths and y in lines
      x = static_cast<std::uint16_t>(ix);
      y = static_cast<std::uint16_t>(iy / 2);
    }
    std::uint8_t pressed = 0;
    if (buttons & 1) pressed |= MOUSE_LEFT;
    if (buttons & 2) pressed |= MOUSE_RIGHT;
    if (x == mouse_x_ && y == mouse_y_ && pressed == mouse_buttons_) return;
    mouse_x_ = x;
    mouse_y_ = y;
    mouse_buttons_ = pressed;
    mouse_set_state(pc_.mouse.get(), x, y, pressed);
  }

  VgaRenderer picture_;
  std::vector<std::uint32_t> pixels_;
  std::string title_;
  double last_yield_ = 0;  // the page's clock, in milliseconds
  std::uint16_t mouse_x_ = 0xFFFF, mouse_y_ = 0xFFFF;
  std::uint8_t mouse_buttons_ = 0;
};

}  // namespace

std::unique_ptr<FrontEnd> make_browser_front_end(Pc& pc, const WindowSettings&, std::string&) {
  return std::make_unique<BrowserFrontEnd>(pc);
}

void browser_program_ended(int code) {
  page_ended(code);
}
