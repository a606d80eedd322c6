// The mouse driver on interrupt 33h and its idle detection.
#include "platform/services/mouse.h"

#include <gtest/gtest.h>

#include "tests/support/mouse_script.h"
#include "tests/support/test_machine.h"

namespace {
Regs mouse_call(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.cx = cx;
  r.dx = dx;
  machine().int86(0x33, r);
  return r;
}
}  // namespace

TEST(Mouse, ResetReportsTwoButtonsAndShowHideNest) {
  TestMachine m;
  Regs r = mouse_call(0x0000);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 2);
  EXPECT_FALSE(mouse_pointer(m.pc().mouse.get()).visible);
  mouse_call(0x0001);
  EXPECT_TRUE(mouse_pointer(m.pc().mouse.get()).visible);
  mouse_call(0x0001);  // showing twice does not need two hides
  mouse_call(0x0002);
  EXPECT_FALSE(mouse_pointer(m.pc().mouse.get()).visible);
  mouse_call(0x0002);
  mouse_call(0x0001);
  EXPECT_FALSE(mouse_pointer(m.pc().mouse.get()).visible);  // two hides need two shows
  mouse_call(0x0001);
  EXPECT_TRUE(mouse_pointer(m.pc().mouse.get()).visible);
  mouse_call(0x0000);
  EXPECT_FALSE(mouse_pointer(m.pc().mouse.get()).visible);
}

TEST(Mouse, PositionInWholeCellsClampedToTheTextScreen) {
  TestMachine m;
  struct Case {
    std::uint16_t x, y;
    std::uint8_t buttons;
    std::uint16_t cx, dx, bx;
  };
  constexpr Case cases[] = {
      {0, 0, 0, 0, 0, 0},
      {13, 197, MOUSE_LEFT, 8, 192, 1},      // inside cells (1,2) and the bottom row
      {639, 199, MOUSE_RIGHT, 632, 192, 2},  // the right and bottom edges
      {5000, 5000, 0xFF, 632, 192, 3},       // beyond: clamped, only two buttons
  };
  for (const Case& c : cases) {
    mouse_set_state(m.pc().mouse.get(), c.x, c.y, c.buttons);
    Regs r = mouse_call(0x0003);
    EXPECT_EQ(r.cx, c.cx);
    EXPECT_EQ(r.dx, c.dx);
    EXPECT_EQ(r.bx, c.bx);
  }
  mouse_call(0x0004, 100, 50);
  Regs r = mouse_call(0x0003);
  EXPECT_EQ(r.cx, 96);
  EXPECT_EQ(r.dx, 48);
}

TEST(Mouse, WithoutDriverTheResetAnswersNothing) {
  MachineConfig config;
  config.mouse = false;
  TestMachine m(config);
  Regs r = mouse_call(0x0000);
  EXPECT_EQ(r.ax, 0);
  mouse_set_state(m.pc().mouse.get(), 100, 100, MOUSE_LEFT);  // goes nowhere, does not crash
  EXPECT_FALSE(mouse_pointer(m.pc().mouse.get()).visible);
}

TEST(Mouse, SpinningOnAnUnchangedStateSleepsToTheNextEvent) {
  TestMachine m;
  MouseScript script(m.pc(), {{5 * NS_PER_SECOND, 0, 192, MOUSE_LEFT | MOUSE_RIGHT}});
  int polls = 0;
  while (mouse_call(0x0003).bx != 3) ++polls;
  // Without idle detection this loop would cost one microsecond per poll and need millions.
  EXPECT_LT(polls, 1000);
  EXPECT_GE(m->now(), 5 * NS_PER_SECOND);
  EXPECT_LT(m->now(), 5 * NS_PER_SECOND + NS_PER_MS);
}

TEST(Mouse, PollsWithWorkBetweenThemAreNotIdle) {
  TestMachine m;
  // A later button press must not pull a program that delays between polls forward.
  MouseScript script(m.pc(), {{10 * NS_PER_SECOND, 0, 0, MOUSE_LEFT}});
  for (int i = 0; i < 10; ++i) {
    mouse_call(0x0003);
    m->wait_until(m->now() + 30 * NS_PER_MS);
  }
  EXPECT_LT(m->now(), NS_PER_SECOND);
}
