// The terminal front-end: the text screen in ANSI colours (24-bit, 256 or 16, as the
// terminal takes them) with code page 437 as UTF-8, sending only the cells that changed
// since the last frame; mode 13h as half-block cells.
// Keys and SGR mouse reports come back in raw mode. The terminal's modes are restored on
// every way out (normal end, exceptions, a second signal), and the last screen stays.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/close_signals.h"
#include "host/cp437.h"
#include "host/front_end.h"
#include "host/terminal_colours.h"
#include "host/terminal_input.h"
#include "host/terminal_lines.h"
#include "host/vga_render.h"
#include "platform/chips/vga.h"
#include "platform/pc.h"
#include "platform/services/keyboard_bios.h"
#include "platform/services/mouse.h"

namespace {

constexpr std::uint16_t CELL_UNITS = 8;  // mouse driver units per text cell
constexpr int FINISH_POLL_MS = 50;
constexpr char32_t UPPER_HALF_BLOCK = 0x2580;
constexpr int GRAPHICS_CELL_W = GRAPHICS_WIDTH / TEXT_COLUMNS;      // 4 pixels
constexpr int GRAPHICS_CELL_H = GRAPHICS_HEIGHT / (2 * TEXT_ROWS);  // 4 pixels per half

// Mouse: any-motion tracking (1003) in SGR form (1006). Hide the cursor while drawing.
constexpr std::string_view ENTER_SEQUENCE = "\x1b[?1003h\x1b[?1006h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view LEAVE_SEQUENCE = "\x1b[?1006l\x1b[?1003l\x1b[0m\x1b[?25h";

// What the signal handler needs to put the terminal back; async-signal-safe to use.
struct termios saved_modes;
bool modes_saved = false;

void emergency_restore() {
  if (!modes_saved) return;
  ssize_t ignored = write(STDOUT_FILENO, LEAVE_SEQUENCE.data(), LEAVE_SEQUENCE.size());
  (void)ignored;
  ignored = write(STDOUT_FILENO, "\r\n", 2);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
}

void write_all(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = write(STDOUT_FILENO, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal went away; nothing more to show
    }
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

Rgb average(const VgaView& view, int x0, int y0) {
  int r = 0, g = 0, b = 0;
  for (int y = y0; y < y0 + GRAPHICS_CELL_H; ++y)
    for (int x = x0; x < x0 + GRAPHICS_CELL_W; ++x) {
      Rgb c = dac_colour(view, view.graphics[y * GRAPHICS_WIDTH + x]);
      r += c.r;
      g += c.g;
      b += c.b;
    }
  constexpr int n = GRAPHICS_CELL_W * GRAPHICS_CELL_H;
  return {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
          static_cast<std::uint8_t>(b / n)};
}

class TerminalFrontEnd : public FrontEnd {
 public:
  TerminalFrontEnd(Pc& pc, TerminalColours colours) : FrontEnd(pc, true, true), colours_(colours) {}
  ~TerminalFrontEnd() override { restore(); }

  bool open(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      error = "the terminal front-end needs a terminal on standard input and output";
      return false;
    }
    if (tcgetattr(STDIN_FILENO, &saved_modes) != 0) {
      error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
      return false;
    }
    enter_raw_mode();
    return true;
  }

  bool shows_stdout() const override { return true; }

  // The child gets a plain, cleared terminal; afterwards the whole screen is drawn again.
  void hand_over_terminal() override {
    if (!modes_saved) return;
    write_all("\x1b[0m\x1b[H\x1b[2J");
    write_all(LEAVE_SEQUENCE);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
    modes_saved = false;
    set_emergency_restore(nullptr);
    handed_over_ = true;
  }
  void take_back_terminal() override {
    if (!handed_over_) return;
    handed_over_ = false;
    if (tcgetattr(STDIN_FILENO, &saved_modes) != 0) return;
    enter_raw_mode();
    shown_.clear();
    cursor_on_ = false;
  }

  // The last screen stays in the terminal with a line below it; unless told not to wait (or
  // the screen is black), a key or a click then returns to the shell.
  void finish(bool wait) override {
    draw(machine_.now());
    if (!modes_saved) return;
    wait = wait && !screen_black();
    move_below_picture();
    // The line goes on the row below the picture. A line feed there on a terminal's last
    // row would push the last screen up, so while the key is awaited it has none, and then
    // the line gives its row to the shell's prompt; without a wait it is written only
    // where a row is left below it.
    std::string line = terminal_closing_line(hint_, wait);
    if (wait) {
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
      wait_for_key();
      write_all("\r\x1b[K");
    } else if (!line.empty() && rows_ > TEXT_ROWS + 1) {
      line += "\n";  // output processing stays on: the terminal makes it CR LF
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
    }
    restore();
  }

 protected:
  void frame(VirtualTime when) override {
    read_input();
    draw(when);
  }

 private:
  // Leaves the cursor under the picture, so the shell's prompt does not cover it.
  void move_below_picture() {
    if (below_) return;
    below_ = true;
    int below = std::min(rows_ > 0 ? rows_ : TEXT_ROWS, TEXT_ROWS + 1);
    std::string out = "\x1b[0m\x1b[" + std::to_string(below) + ";1H";
    if (below == TEXT_ROWS) out += "\r\n";
    write_all(out);
  }

  bool screen_black() const {
    constexpr Rgb BLACK{};
    for (const CellLook& c : shown_) {
      if (c.background != BLACK) return false;
      bool blank = c.character == 0 || c.character == ' ' || c.character == 0xFF;
      if (c.foreground != BLACK && !blank) return false;
    }
    return true;
  }

  // Input typed before the end is the program's business, not an answer: it is dropped.
  void wait_for_key() {
    std::vector<TerminalEvent> events;
    std::array<char, 512> buf;
    while (read(STDIN_FILENO, buf.data(), buf.size()) > 0) {
    }
    TerminalInputDecoder decoder;
    while (close_signal_received() == 0) {
      struct pollfd p {
        STDIN_FILENO, POLLIN, 0
      };
      int r = poll(&p, 1, FINISH_POLL_MS);
      if (r < 0 && errno != EINTR) return;
      if (r <= 0) {
        decoder.idle(events);
      } else {
        ssize_t n = read(STDIN_FILENO, buf.data(), buf.size());
        if (n <= 0) return;  // the terminal went away
        decoder.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)), events);
      }
      for (const TerminalEvent& e : events)
        if (e.kind == TerminalEvent::Kind::key || e.buttons != 0) return;
      events.clear();
    }
  }

  void enter_raw_mode() {
    modes_saved = true;
    set_emergency_restore(&emergency_restore);
    struct termios raw = saved_modes;
    // Raw keys, no echo, no flow control or CR translation; ISIG stays so Ctrl+C is a signal.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    write_all(ENTER_SEQUENCE);
  }

  void restore() {
    if (!modes_saved) return;
    move_below_picture();
    write_all(LEAVE_SEQUENCE);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
    modes_saved = false;
    set_emergency_restore(nullptr);
  }

  void read_input() {
    std::array<char, 512> buf;
    std::vector<TerminalEvent> events;
    bool got = false;
    for (;;) {
      ssize_t n = read(STDIN_FILENO, buf.data(), buf.size());
      if (n <= 0) break;
      decoder_.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)), events);
      got = true;
    }
    if (!got) decoder_.idle(events);
    for (const TerminalEvent& e : events) {
      if (e.kind == TerminalEvent::Kind::key) {
        keyboard_press(pc_.keyboard_bios, e.key);
      } else {
        int col = std::clamp(e.column, 1, int{TEXT_COLUMNS}) - 1;
        int row = std::clamp(e.row, 1, int{TEXT_ROWS}) - 1;
        mouse_set_state(pc_.mouse.get(), static_cast<std::uint16_t>(col * CELL_UNITS),
                        static_cast<std::uint16_t>(row * CELL_UNITS), e.buttons);
      }
    }
  }

  // The terminal's size; below 80x25 the picture cannot be shown and one line says so.
  bool size_ok() {
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) {
      ws.ws_col = TEXT_COLUMNS;  // not told: assume it fits
      ws.ws_row = TEXT_ROWS;
    }
    bool resized = ws.ws_col != cols_ || ws.ws_row != rows_;
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
    bool ok = cols_ >= TEXT_COLUMNS && rows_ >= TEXT_ROWS;
    if (resized) {
      shown_.clear();  // everything again
      if (!ok)
        write_all("\x1b[0m\x1b[H\x1b[2J" + terminal_too_small_line(hint_.name, cols_, rows_));
      else
        write_all("\x1b[0m\x1b[H\x1b[2J");
    }
    return ok;
  }

  void look_of_screen(const VgaView& view, std::uint64_t frame, std::vector<CellLook>& looks) {
    looks.resize(TEXT_CELLS);
    if (view.mode == MODE_GRAPHICS) {
      for (int cell = 0; cell < TEXT_CELLS; ++cell) {
        int x0 = (cell % TEXT_COLUMNS) * GRAPHICS_CELL_W;
        int y0 = (cell / TEXT_COLUMNS) * 2 * GRAPHICS_CELL_H;
        // 0xDF is the upper half block: top half in the foreground colour.
        looks[cell] =
            CellLook{0xDF, average(view, x0, y0), average(view, x0, y0 + GRAPHICS_CELL_H)};
      }
      return;
    }
    for (int cell = 0; cell < TEXT_CELLS; ++cell) looks[cell] = cell_look(view, cell, frame);
  }

  void draw(VirtualTime when) {
    Vga* v = vga();
    if (v == nullptr || !size_ok()) return;
    VgaView view = vga_view(pc_);
    std::uint64_t frame = Vga::frame_at(when);
    look_of_screen(view, frame, looks_);
    std::string out;
    bool full = shown_.size() != looks_.size();
    int at = -1;                   // the terminal cursor's cell, -1 unknown
    std::string colours;           // the last colour sequence sent, empty before the first
    Rgb fg{1, 2, 3}, bg{1, 2, 3};  // the look it was made for
    for (int cell = 0; cell < TEXT_CELLS; ++cell) {
      const CellLook& c = looks_[cell];
      if (!full && shown_[cell] == c) continue;
      if (at != cell)
        out += "\x1b[" + std::to_string(cell / TEXT_COLUMNS + 1) + ";" +
               std::to_string(cell % TEXT_COLUMNS + 1) + "H";
      // Fewer colours than the picture's may make two looks one: sent once.
      if (colours.empty() || c.foreground != fg || c.background != bg) {
        fg = c.foreground;
        bg = c.background;
        if (std::string sgr = sgr_colours(fg, bg, colours_); sgr != colours) {
          out += sgr;
          colours = std::move(sgr);
        }
      }
      char32_t cp = view.mode == MODE_GRAPHICS ? UPPER_HALF_BLOCK : CP437_UNICODE[c.character];
      if (cp == 0 || cp == 0x00A0) cp = ' ';
      append_utf8(out, cp);
      // After the last column the cursor's place is the terminal's business: ask again.
      at = (cell % TEXT_COLUMNS == TEXT_COLUMNS - 1) ? -1 : cell + 1;
    }
    shown_ = looks_;
    bool cursor = view.mode == MODE_TEXT && view.cursor_visible && view.cursor_offset < TEXT_CELLS;
    if (!out.empty() || cursor != cursor_on_ || (cursor && view.cursor_offset != cursor_at_)) {
      if (cursor)
        out += "\x1b[" + std::to_string(view.cursor_offset / TEXT_COLUMNS + 1) + ";" +
               std::to_string(view.cursor_offset % TEXT_COLUMNS + 1) + "H\x1b[?25h";
      else if (cursor_on_ || !out.empty())
        out += "\x1b[?25l";
      cursor_on_ = cursor;
      cursor_at_ = view.cursor_offset;
    }
    if (!out.empty()) write_all(out);
  }

  TerminalColours colours_;
  TerminalInputDecoder decoder_;
  std::vector<CellLook> looks_, shown_;
  int cols_ = -1, rows_ = -1;
  bool below_ = false;
  bool cursor_on_ = false;
  std::uint16_t cursor_at_ = 0;
  bool handed_over_ = false;
};

}  // namespace

std::unique_ptr<FrontEnd> make_terminal_front_end(Pc& pc, TerminalColours colours,
                                                  std::string& error) {
  if (colours == TerminalColours::automatic) {
    auto variable = [](const char* name) {
      const char* v = std::getenv(name);
      return std::string_view(v != nullptr ? v : "");
    };
    colours = terminal_colours_from(variable("COLORTERM"), variable("TERM"));
  }
  auto t = std::make_unique<TerminalFrontEnd>(pc, colours);
  if (!t->open(error)) return nullptr;
  return t;
}
