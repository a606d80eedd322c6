// The story view: the keyboard masked at the interrupt controller, the story's end shown and
// rewound to its beginning, then scrolled by holding the mouse pointer on the top or bottom
// row until both buttons are pressed.
#include <cstdint>

#include "platform/chips/pic_ports.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "screenfx/screenfx.h"
#include "storyview/coded_line.h"
#include "storyview/line_store.h"
#include "storyview/storyview.h"

namespace storyview {

namespace {

constexpr std::uint8_t KEYBOARD_IRQ_BIT = 0x02;
constexpr std::uint16_t MOUSE_INSTALLED = 0xFFFF;
constexpr std::uint16_t POINTER_TOP_ROW = 0;
constexpr std::uint16_t POINTER_BOTTOM_ROW = 192;
constexpr std::uint16_t BOTH_BUTTONS = 0x03;
constexpr unsigned SCROLL_PAUSE_MS = 30;
constexpr int SCREEN_ROWS = 25;

struct MouseState {
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  std::uint16_t buttons = 0;
};

std::uint16_t mouse_call(std::uint16_t function, Regs& r) {
  r.ax = function;
  machine().int86(0x33, r);
  return r.ax;
}

void mouse_show_pointer() {
  Regs r;
  mouse_call(0x0001, r);
}

MouseState mouse_read() {
  Regs r;
  mouse_call(0x0003, r);
  return {r.cx, r.dx, r.bx};
}

void mask_keyboard(bool masked) {
  Machine& m = machine();
  std::uint8_t mask = m.in8(PIC1_DATA);
  mask = masked ? mask | KEYBOARD_IRQ_BIT : mask & ~KEYBOARD_IRQ_BIT;
  m.out8(PIC1_DATA, mask);
  storyview.keyboard_masked = masked;
}

}  // namespace

void require_mouse() {
  Regs r;
  if (mouse_call(0x0000, r) == MOUSE_INSTALLED) return;
  // The keyboard cannot end the view, so without a driver it could never be left.
  writeln_stdout(NO_MOUSE_MESSAGE);
  halt(EXIT_NO_MOUSE);
}

void view_text_file(std::string_view file_name) {
  mask_keyboard(true);
  require_mouse();
  mouse_show_pointer();
  crt_text_colour(15);
  crt_text_background(0);
  if (storyview.buffer.is_nil()) {
    storyview.buffer = heap_alloc(READ_BUFFER_SIZE);
    if (storyview.buffer.is_nil()) run_error(RUN_ERROR_HEAP_OVERFLOW);
  }
  read_line_store(storyview.scratch, file_name, storyview.buffer);
  const int n = line_store.count;

  crt_clear_screen();
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    crt_goto_xy(1, row);
    write_coded_line(store_line(n - SCREEN_ROWS + row));
  }
  screenfx::fade_in(0);
  storyview.palette_faded = false;

  std::int32_t t = n - SCREEN_ROWS;  // the line just above the screen
  while (t != 1) {
    scroll_in_line(store_line(t), true);
    --t;
  }

  for (;;) {
    MouseState mouse = mouse_read();
    if (mouse.row == POINTER_BOTTOM_ROW && t != n - SCREEN_ROWS) {
      ++t;
      scroll_in_line(store_line(t + SCREEN_ROWS), false);
      crt_delay(SCROLL_PAUSE_MS);
    } else if (mouse.row == POINTER_TOP_ROW && t != 1) {
      scroll_in_line(store_line(t), true);
      --t;
      crt_delay(SCROLL_PAUSE_MS);
    }
    if ((mouse.buttons & BOTH_BUTTONS) == BOTH_BUTTONS) break;
  }

  text_close(storyview.scratch);
  // Only a file this program made is deleted; a file it was merely shown stays.
  if (!storyview.scratch_name.empty() && storyview.scratch.name == storyview.scratch_name) {
    text_erase(storyview.scratch);
    storyview.scratch_name.clear();
  }
  mask_keyboard(false);
}

}  // namespace storyview
