// The local screen driver: windows, wrap and scroll inside them, attributes, the hardware
// cursor, line insert/delete, delay in virtual time, keys, and standard output through it.
#include "platform/runtime/crt.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/chips/vga.h"
#include "platform/runtime/runtime.h"
#include "platform/services/bios_timer.h"
#include "platform/services/keyboard_bios.h"
#include "tests/support/scheduled_actions.h"
#include "tests/support/test_machine.h"

namespace {
// Runs the screen driver on a fresh sim machine in each test and checks the outcome mainly in text
// memory at B8000h, where a cell is a word with the attribute high and the character low. Each
// test builds its machine before crt_init, since the driver works on the current machine. The
// helpers here take whole-screen positions, while the driver's cursor calls count from the
// window's corner.
std::uint16_t cell(Machine& m, int x, int y) {  // 1-based screen position
  return m.read16(0xB8000u + 2u * ((y - 1) * 80 + (x - 1)));
}

std::string row_text(Machine& m, int y, int from, int to) {
  std::string s;
  for (int x = from; x <= to; ++x) s.push_back(static_cast<char>(cell(m, x, y) & 0xFF));
  return s;
}
}  // namespace

TEST(Crt, WritesWrapAndScrollInsideTheWindow) {
  TestMachine m;
  crt_init();
  crt_clear_screen();
  m->write16(0xB8000u + 2u * (9 * 80 + 30), 0x0723);  // '#' outside the window, row 10
  crt_window(11, 6, 20, 8);                           // 10 columns, 3 rows
  crt_text_colour(14);
  crt_text_background(1);
  // Background 1 in the high half and foreground 14 in the low half give 1Eh.
  EXPECT_EQ(crt_text_attr(), 0x1E);
  crt_write("0123456789abcdefghij");
  EXPECT_EQ(row_text(*m, 6, 11, 20), "0123456789");
  EXPECT_EQ(row_text(*m, 7, 11, 20), "abcdefghij");
  EXPECT_EQ(cell(*m, 11, 6), 0x1E30);
  // Twenty characters fill two rows of ten, so the cursor has wrapped to the window's third row,
  // screen row 8.
  EXPECT_EQ(crt_where_x(), 1);
  EXPECT_EQ(crt_where_y(), 3);
  // "klm" lands on the bottom row, and each line end then scrolls once, leaving "klm" and "nop"
  // above a blank row.
  crt_write("klm\r\nnop\r\n");
  // Two lines scrolled off the window's top; the screen outside did not move.
  EXPECT_EQ(row_text(*m, 6, 11, 20), "klm       ");
  EXPECT_EQ(row_text(*m, 7, 11, 20), "nop       ");
  EXPECT_EQ(cell(*m, 8, 11) & 0xFF, ' ');
  // The marker lies right of and below the window, so a scroll of the full screen would have moved
  // it.
  EXPECT_EQ(cell(*m, 31, 10), 0x0723);
  EXPECT_EQ(cell(*m, 10, 6) & 0xFF, ' ');
  // The hardware cursor follows.
  EXPECT_EQ(m.pc().vga.cursor_offset(), (8 - 1) * 80 + (11 - 1));
}

TEST(Crt, GotoClearToEndInsertAndDeleteLines) {
  TestMachine m;
  crt_init();
  crt_clear_screen();
  crt_window(1, 1, 80, 5);
  for (int y = 1; y <= 5; ++y) {
    crt_goto_xy(1, y);
    crt_write(std::string("line") + static_cast<char>('0' + y));
  }
  // Clearing includes the cursor's own column, so only "li" is left of "line2".
  crt_goto_xy(3, 2);
  crt_clear_to_eol();
  EXPECT_EQ(row_text(*m, 2, 1, 5), "li   ");
  crt_goto_xy(1, 3);
  crt_insert_line();
  EXPECT_EQ(row_text(*m, 3, 1, 5), "     ");
  EXPECT_EQ(row_text(*m, 4, 1, 5), "line3");
  EXPECT_EQ(row_text(*m, 5, 1, 5), "line4");  // line5 fell off the window
  EXPECT_EQ(row_text(*m, 6, 1, 5), "     ");
  crt_goto_xy(1, 1);
  crt_delete_line();
  EXPECT_EQ(row_text(*m, 1, 1, 5), "li   ");
  EXPECT_EQ(row_text(*m, 5, 1, 5), "     ");
  crt_goto_xy(81, 1);  // outside: ignored
  EXPECT_EQ(crt_where_x(), 1);
}

TEST(Crt, StandardOutputGoesThroughTheDriver) {
  TestMachine m;
  crt_init();
  crt_clear_screen();
  crt_set_text_attr(0x4F);
  writeln_stdout("Hi");
  EXPECT_EQ(cell(*m, 1, 1), 0x4F48);
  EXPECT_EQ(crt_where_y(), 2);
  EXPECT_NE(m->stdout_transcript().find("Hi"), std::string::npos);
}

TEST(Crt, DelayServesTheTimerAndKeysComeInTwoHalves) {
  TestMachine m;
  crt_init();
  std::uint32_t ticks = bios_tick_count(*m);
  VirtualTime start = m->now();
  crt_delay(1000);
  EXPECT_GE(m->now() - start, 1000 * NS_PER_MS);
  // Virtual time allows a tight upper bound, whatever the host's speed.
  EXPECT_LT(m->now() - start, 1001 * NS_PER_MS);
  // The BIOS timer ticks about 18.2 times a second.
  EXPECT_GE(bios_tick_count(*m) - ticks, 18u);

  EXPECT_FALSE(crt_key_pressed());
  ScheduledActions script(*m);
  // Must be scheduled before crt_read_key, which waits in virtual time until this key arrives.
  script.at(m->now() + 50 * NS_PER_MS, [&] {
    keyboard_press(m.pc().keyboard_bios, PcKey{0x4F, 0});
  });
  // A key without a character reads as 0 first and its scan code next; between the two, the second
  // half counts as a key pressed.
  EXPECT_EQ(crt_read_key(), 0);
  EXPECT_TRUE(crt_key_pressed());
  EXPECT_EQ(crt_read_key(), 0x4F);
  EXPECT_FALSE(crt_key_pressed());
}
