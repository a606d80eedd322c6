// The keyboard from key press to int 16h: translation, the ring buffer in the BIOS data area,
// waiting in virtual time, grey keys, and keys lost while IRQ 1 is masked.
#include <gtest/gtest.h>

#include "platform/chips/pic.h"
#include "platform/services/keyboard_bios.h"
#include "tests/support/scheduled_actions.h"
#include "tests/support/test_machine.h"

namespace {
Regs int16(Machine& m, std::uint16_t ax, std::uint16_t cx = 0) {
  Regs r;
  r.ax = ax;
  r.cx = cx;
  m.int86(0x16, r);
  return r;
}

bool key_waiting(Machine& m) {
  return (int16(m, 0x0100).flags & FLAG_ZERO) == 0;
}

// Lets the controller hand over every byte (one per millisecond).
void settle(Machine& m) {
  m.wait_until(m.now() + 20 * NS_PER_MS);
}
}  // namespace

TEST(Keyboard, PressedKeysReadBackAsTheBiosWords) {
  struct Case {
    PcKey key;
    std::uint16_t word;
    const char* what;
  };
  const Case cases[] = {
      {{0x1E, 'a'}, 0x1E61, "a"},
      {{0x1E, 'A'}, 0x1E41, "shift A"},
      {{0x1E, 0x01}, 0x1E01, "ctrl A"},
      {{0x1E, 0x00}, 0x1E00, "alt A"},
      {{0x02, '!'}, 0x0221, "shift 1"},
      {{0x01, 0x1B}, 0x011B, "Esc"},
      {{0x1C, 0x0D}, 0x1C0D, "Enter"},
      {{0x0E, 0x08}, 0x0E08, "Backspace"},
      {{0x39, ' '}, 0x3920, "space"},
      {{0x48, 0x00}, 0x4800, "Up"},
      {{0x50, 0x00}, 0x5000, "Down"},
      {{0x49, 0x00}, 0x4900, "Page Up"},
      {{0x51, 0x00}, 0x5100, "Page Down"},
      {{0x47, 0x00}, 0x4700, "Home"},
      {{0x4F, 0x00}, 0x4F00, "End"},
      {{0x3B, 0x00}, 0x3B00, "F1"},
      {{0x1B, 0x00}, 0x1B00, "alt ]"},
      {{0x0F, 0x00}, 0x0F00, "shift Tab"},
      {{0x23, 'H'}, 0x2348, "shift H"},
      {{0x28, '"'}, 0x2822, "shift quote"},
      {{0x00, 0x82}, 0x0082, "a character no key types (CP437 e acute)"},
  };
  TestMachine m;
  for (const Case& c : cases) {
    keyboard_press(m.pc().keyboard_bios, c.key);
    settle(*m);
    EXPECT_EQ(int16(*m, 0x0000).ax, c.word) << c.what;
    EXPECT_EQ(int16(*m, 0x0200).al() & 0x0F, 0) << c.what << ": modifiers released";
    EXPECT_FALSE(key_waiting(*m)) << c.what;
  }
}

TEST(Keyboard, RingBufferHoldsFifteenKeysInOrder) {
  TestMachine m;
  for (int i = 0; i < 17; ++i) {
    keyboard_press(m.pc().keyboard_bios, PcKey{static_cast<std::uint8_t>(0x10 + i % 10),
                                               static_cast<std::uint8_t>("qwertyuiop"[i % 10])});
    settle(*m);
  }
  ASSERT_TRUE(key_waiting(*m));
  EXPECT_EQ(int16(*m, 0x0100).ax, 0x1071);  // checking leaves the key in the buffer
  for (int i = 0; i < 15; ++i) EXPECT_EQ(int16(*m, 0x0000).al(), "qwertyuiop"[i % 10]) << i;
  EXPECT_FALSE(key_waiting(*m));  // the 16th and 17th found the buffer full
  EXPECT_EQ(m->read16(0x41A), m->read16(0x41C));
  // Head and tail stay inside 001Eh-003Dh as they go round.
  EXPECT_GE(m->read16(0x41A), 0x1E);
  EXPECT_LT(m->read16(0x41A), 0x3E);
  EXPECT_EQ(int16(*m, 0x0500, 0x1234).al(), 0);  // function 05h stores a word
  EXPECT_EQ(int16(*m, 0x1000).ax, 0x1234);
}

TEST(Keyboard, WaitingForAKeyJumpsToItsArrival) {
  TestMachine m;
  ScheduledActions script(*m);
  script.at(3 * NS_PER_SECOND, [&] { keyboard_press(m.pc().keyboard_bios, PcKey{0x48, 0}); });
  Regs r = int16(*m, 0x0000);
  EXPECT_EQ(r.ax, 0x4800);
  EXPECT_GE(m->now(), 3 * NS_PER_SECOND);
  EXPECT_LT(m->now(), 3 * NS_PER_SECOND + 5 * NS_PER_MS);
}

TEST(Keyboard, KeysAreLostWhileIrq1IsMasked) {
  TestMachine m;
  keyboard_press(m.pc().keyboard_bios,
                 PcKey{0x1E, 'a'});  // typed while unmasked: queues as on a PC
  settle(*m);
  m->out8(0x21, static_cast<std::uint8_t>(m->in8(0x21) | 0x02));
  keyboard_press(m.pc().keyboard_bios, PcKey{0x30, 'b'});
  settle(*m);
  m->out8(0x21, static_cast<std::uint8_t>(m->in8(0x21) & ~0x02));
  settle(*m);
  EXPECT_EQ(int16(*m, 0x0000).al(), 'a');
  EXPECT_FALSE(key_waiting(*m));
  EXPECT_EQ(m.pc().keyboard.lost_keys(), 1u);
  keyboard_press(m.pc().keyboard_bios, PcKey{0x2E, 'c'});
  settle(*m);
  EXPECT_EQ(int16(*m, 0x0000).al(), 'c');
}

TEST(Keyboard, ShiftStateLocksAndGreyKeys) {
  TestMachine m;
  keyboard_key_down(m.pc().keyboard, SCAN_LEFT_SHIFT);
  settle(*m);
  EXPECT_EQ(int16(*m, 0x0200).al(), SHIFT_LEFT);
  keyboard_press(m.pc().keyboard_bios, PcKey{0x48, 0});  // shift + keypad 8 is the digit
  settle(*m);
  EXPECT_EQ(int16(*m, 0x0000).ax, 0x4838);
  keyboard_key_up(m.pc().keyboard, SCAN_LEFT_SHIFT);
  keyboard_press(m.pc().keyboard_bios, PcKey{SCAN_CAPS_LOCK, 0});
  settle(*m);
  keyboard_press(m.pc().keyboard_bios,
                 PcKey{0x1E, 'A'});  // with caps lock no shift is needed for a capital
  settle(*m);
  EXPECT_EQ(int16(*m, 0x0200).al(), SHIFT_CAPS_LOCK);
  EXPECT_EQ(int16(*m, 0x0000).ax, 0x1E41);
  // The grey Up key: E0h prefix; function 10h shows it, function 00h reports a plain Up.
  keyboard_key_down(m.pc().keyboard, SCAN_UP, true);
  keyboard_key_up(m.pc().keyboard, SCAN_UP, true);
  keyboard_key_down(m.pc().keyboard, SCAN_UP, true);
  keyboard_key_up(m.pc().keyboard, SCAN_UP, true);
  settle(*m);
  EXPECT_EQ(int16(*m, 0x1000).ax, 0x48E0);
  EXPECT_EQ(int16(*m, 0x0000).ax, 0x4800);
  // Port 64h reports the controller empty once every byte has been read.
  EXPECT_EQ(m->in8(0x64) & 0x01, 0);
}
