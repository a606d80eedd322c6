// The local screen driver; see crt.h. Characters go straight into colour text memory; the
// cursor lives in the BIOS (int 10h functions 02h/03h), scrolling uses int 10h 06h/07h and
// keys come from int 16h, so output through the BIOS and through here stay in step.
#include "platform/runtime/crt.h"

#include <algorithm>

#include "platform/chips/pit.h"
#include "platform/chips/vga.h"
#include "platform/machine.h"
#include "platform/runtime/runtime.h"

namespace {
constexpr std::uint16_t PIT_CHANNEL2_PORT = 0x42;
constexpr std::uint16_t PIT_CONTROL_PORT = 0x43;
constexpr std::uint16_t SPEAKER_PORT = 0x61;
constexpr std::uint8_t PIT_CHANNEL2_SQUARE_WAVE = 0xB6;
constexpr std::uint8_t SPEAKER_GATE_AND_DATA = 0x03;

struct CrtState {
  int left = 1, top = 1, right = TEXT_COLUMNS, bottom = TEXT_ROWS;  // 1-based, inclusive
  std::uint8_t attr = 0x07;
  std::uint8_t pending_scan = 0;  // the second half of an extended key
};
CrtState crt;

struct Cursor {
  int column, row;  // 0-based screen position
};

Cursor bios_cursor() {
  Regs r;
  r.ax = 0x0300;
  machine().int86(0x10, r);
  return {r.dl(), r.dh()};
}

void set_bios_cursor(Cursor c) {
  Regs r;
  r.ax = 0x0200;
  r.set_dh(static_cast<std::uint8_t>(c.row));
  r.set_dl(static_cast<std::uint8_t>(c.column));
  machine().int86(0x10, r);
}

// int 10h function 06h (up) or 07h (down) over the window, `lines` rows (0: all).
void scroll_window(std::uint8_t function, int top_row, std::uint8_t lines) {
  Regs r;
  r.set_ah(function);
  r.set_al(lines);
  r.set_bh(crt.attr);
  r.set_ch(static_cast<std::uint8_t>(top_row - 1));
  r.set_cl(static_cast<std::uint8_t>(crt.left - 1));
  r.set_dh(static_cast<std::uint8_t>(crt.bottom - 1));
  r.set_dl(static_cast<std::uint8_t>(crt.right - 1));
  machine().int86(0x10, r);
}

void put_cell(Cursor c, char ch) {
  std::uint32_t a = machine().text_screen_linear() +
                    2u * (static_cast<std::uint32_t>(c.row) * TEXT_COLUMNS + c.column);
  machine().write8(a, static_cast<std::uint8_t>(ch));
  machine().write8(a + 1, crt.attr);
}

void line_feed(Cursor& c) {
  if (c.row + 1 >= crt.bottom) {
    scroll_window(0x06, crt.top, 1);
  } else {
    ++c.row;
  }
}

void crt_output(std::string_view text) {
  crt_write(text);
}
}  // namespace

void crt_init() {
  crt = CrtState{};
  output_channel = crt_output;
}

void crt_window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > TEXT_COLUMNS || bottom > TEXT_ROWS || left > right ||
      top > bottom)
    return;  // an impossible window leaves the current one
  crt.left = left;
  crt.top = top;
  crt.right = right;
  crt.bottom = bottom;
  crt_goto_xy(1, 1);
}

void crt_clear_screen() {
  scroll_window(0x06, crt.top, 0);
  if (crt.left == 1 && crt.top == 1 && crt.right == TEXT_COLUMNS && crt.bottom == TEXT_ROWS)
    machine().note_screen_cleared();
  crt_goto_xy(1, 1);
}

void crt_clear_to_eol() {
  Cursor c = bios_cursor();
  for (int column = c.column; column < crt.right; ++column) put_cell({column, c.row}, ' ');
}

void crt_goto_xy(int x, int y) {
  int column = crt.left - 1 + x - 1;
  int row = crt.top - 1 + y - 1;
  if (x < 1 || y < 1 || column >= crt.right || row >= crt.bottom) return;
  set_bios_cursor({column, row});
}

int crt_where_x() {
  return bios_cursor().column - (crt.left - 1) + 1;
}
int crt_where_y() {
  return bios_cursor().row - (crt.top - 1) + 1;
}

void crt_text_colour(std::uint8_t colour) {
  // Colours above 15 blink: the blink bit comes from bit 4 or bit 7 of the colour.
  std::uint8_t blink = (colour & 0x90) != 0 ? 0x80 : 0x00;
  crt.attr = static_cast<std::uint8_t>((crt.attr & 0x70) | (colour & 0x0F) | blink);
}

void crt_text_background(std::uint8_t colour) {
  crt.attr = static_cast<std::uint8_t>((crt.attr & 0x8F) | ((colour & 0x07) << 4));
}

std::uint8_t crt_text_attr() {
  return crt.attr;
}
void crt_set_text_attr(std::uint8_t attr) {
  crt.attr = attr;
}

void crt_insert_line() {
  scroll_window(0x07, bios_cursor().row + 1, 1);
}
void crt_delete_line() {
  scroll_window(0x06, bios_cursor().row + 1, 1);
}

void crt_write(std::string_view text) {
  Cursor c = bios_cursor();
  // A cursor left outside the window (by the BIOS, say) starts at the window's corner.
  if (c.column < crt.left - 1 || c.column >= crt.right || c.row < crt.top - 1 ||
      c.row >= crt.bottom)
    c = {crt.left - 1, crt.top - 1};
  for (char ch : text) {
    switch (ch) {
      case '\r':
        c.column = crt.left - 1;
        break;
      case '\n':
        line_feed(c);
        break;
      case '\b':
        if (c.column > crt.left - 1) --c.column;
        break;
      case '\a':
        crt_sound(800);
        crt_delay(100);
        crt_no_sound();
        break;
      default:
        put_cell(c, ch);
        if (++c.column >= crt.right) {
          c.column = crt.left - 1;
          line_feed(c);
        }
        break;
    }
  }
  set_bios_cursor(c);
}

void crt_delay(unsigned ms) {
  Machine& m = machine();
  m.wait_until(m.now() + VirtualTime{ms} * NS_PER_MS);
}

bool crt_key_pressed() {
  if (crt.pending_scan != 0) return true;
  Regs r;
  r.ax = 0x0100;
  machine().int86(0x16, r);
  return (r.flags & FLAG_ZERO) == 0;
}

char crt_read_key() {
  if (crt.pending_scan != 0) {
    char scan = static_cast<char>(crt.pending_scan);
    crt.pending_scan = 0;
    return scan;
  }
  Regs r;
  r.ax = 0x0000;
  machine().int86(0x16, r);
  if (r.al() == 0) crt.pending_scan = r.ah();
  return static_cast<char>(r.al());
}

void crt_sound(unsigned hz) {
  if (hz < 19) return;  // below what the 16-bit divisor can reach
  Machine& m = machine();
  auto divisor = static_cast<std::uint16_t>(std::min<std::uint64_t>(PIT_HZ / hz, 0xFFFF));
  m.out8(PIT_CONTROL_PORT, PIT_CHANNEL2_SQUARE_WAVE);
  m.out8(PIT_CHANNEL2_PORT, static_cast<std::uint8_t>(divisor));
  m.out8(PIT_CHANNEL2_PORT, static_cast<std::uint8_t>(divisor >> 8));
  m.out8(SPEAKER_PORT, m.in8(SPEAKER_PORT) | SPEAKER_GATE_AND_DATA);
}

void crt_no_sound() {
  Machine& m = machine();
  m.out8(SPEAKER_PORT, m.in8(SPEAKER_PORT) & ~SPEAKER_GATE_AND_DATA);
}
