// The scroller's window, keys and main sequence; see scroller.h.
#include "scroller/scroller.h"

#include <algorithm>

#include "content/scroller_picture.h"
#include "platform/machine.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/dos_calls.h"
#include "screenfx/screenfx.h"

namespace scroller {

static_assert(scroller_picture_columns == 80 && scroller_picture_rows == TALL_ROWS,
              "the scroller's picture must be 80 x 64 cells");

namespace {
constexpr std::uint32_t TEXT_BASE = std::uint32_t{TEXT_SEGMENT} << 4;
constexpr std::int16_t PAGE_ROWS = SCREEN_ROWS;
// Bit 5 of the start line switches the cursor off; 05h-06h is the usual underline.
constexpr std::uint8_t HIDDEN_CURSOR_START = 0x26, HIDDEN_CURSOR_END = 0x07;
constexpr std::uint8_t NORMAL_CURSOR_START = 0x05, NORMAL_CURSOR_END = 0x06;

void set_cursor_shape(std::uint8_t start, std::uint8_t end) {
  Regs r;
  r.ax = 0x0100;
  r.set_ch(start);
  r.set_cl(end);
  machine().int86(0x10, r);
}
}  // namespace

void draw_window(std::int16_t first_row, std::int16_t row_count) {
  if (row_count < 0 || row_count > SCREEN_ROWS) return;
  if (first_row < 0 || first_row + row_count > TALL_ROWS) return;  // nothing outside the picture
  const std::uint8_t* from = scroller_picture.data() + first_row * ROW_BYTES;
  std::copy_n(from, row_count * ROW_BYTES, machine().host_ptr(TEXT_BASE));
}

std::uint8_t read_key_code() {
  for (;;) {
    auto code = static_cast<std::uint8_t>(crt_read_key());
    if (code != 0) return code;
  }
}

void apply_scroll_key(std::int16_t& p, std::uint8_t key) {
  if (key == KEY_UP) {
    if (p > 0) p = static_cast<std::int16_t>(p - 1);
  } else if (key == KEY_DOWN) {
    if (p < LAST_WINDOW_ROW) p = static_cast<std::int16_t>(p + 1);
  } else if (key == KEY_PAGE_UP) {
    p = p - PAGE_ROWS < 1 ? 0 : static_cast<std::int16_t>(p - PAGE_ROWS);
  } else if (key == KEY_PAGE_DOWN) {
    p = p + 2 * PAGE_ROWS >= TALL_ROWS ? LAST_WINDOW_ROW : static_cast<std::int16_t>(p + PAGE_ROWS);
  } else if (key == KEY_HOME) {
    if (p > 0) p = 0;
  } else if (key == KEY_END) {
    if (p < TALL_ROWS) p = LAST_WINDOW_ROW;
  }
  // Esc and every other key leave the window where it is.
}

void scroller_main() {
  std::int16_t p = 0;
  crt_clear_screen();
  set_cursor_shape(HIDDEN_CURSOR_START, HIDDEN_CURSOR_END);
  draw_window(p, SCREEN_ROWS);
  std::uint8_t key = 0;
  do {
    dos_flush_keyboard();  // keys typed ahead are dropped: each key read moves at most once
    key = read_key_code();
    apply_scroll_key(p, key);
    draw_window(p, SCREEN_ROWS);
  } while (key != KEY_ESC);
  screenfx::fade_out(0, 1);  // colour 0 keeps its value
  screenfx::set_text_mode();
  set_cursor_shape(NORMAL_CURSOR_START, NORMAL_CURSOR_END);
  crt_clear_screen();
}

}  // namespace scroller
