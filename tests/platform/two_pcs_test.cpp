// Two PCs alive in one process: each service works on the machine it was installed with,
// whichever machine is the current one.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "platform/services/desqview.h"
#include "tests/support/test_machine.h"

namespace {

constexpr std::uint32_t TEXT = std::uint32_t{TEXT_SEGMENT} << 4;
constexpr std::uint32_t SHADOW = std::uint32_t{DESQVIEW_SHADOW_SEGMENT} << 4;

TEST(TwoPcs, TheVideoBiosWritesTheScreenOfItsOwnMachine) {
  MachineConfig c;
  c.desqview = true;
  TestMachine a(c);  // the current machine, on its plain screen
  Pc b(c);
  Regs shadow;
  shadow.ax = 0xFE00;
  shadow.es = TEXT_SEGMENT;
  b.machine.int86(0x10, shadow);
  ASSERT_EQ(shadow.es, DESQVIEW_SHADOW_SEGMENT);
  ASSERT_EQ(a->text_screen_linear(), TEXT);

  int10(b.machine, 0x0200, 0, 0, 0x0000);     // cursor to the top left
  int10(b.machine, 0x0E00 | 'Z');             // teletype
  int10(b.machine, 0x0200, 0, 0, 0x0001);     // column 1
  int10(b.machine, 0x0900 | 'Q', 0x001E, 2);  // two cells with their attribute
  int10(b.machine, 0x0200, 0, 0, 0x0100);     // row 1
  int10(b.machine, 0x0A00 | 'R', 0, 1);       // one character, the attribute kept
  EXPECT_EQ(b.machine.read8(SHADOW), 'Z');
  EXPECT_EQ(b.machine.read16(SHADOW + 2), 0x1E00 | 'Q');
  EXPECT_EQ(b.machine.read16(SHADOW + 4), 0x1E00 | 'Q');
  EXPECT_EQ(b.machine.read8(SHADOW + 160), 'R');
  int10(b.machine, 0x0200, 0, 0, 0x0001);
  EXPECT_EQ(int10(b.machine, 0x0800).ax, 0x1E00 | 'Q');  // read back from the shadow

  // Scrolling moves the shadow's rows: row 1 comes up to row 0.
  int10(b.machine, 0x0601, 0x0700, 0x0000, 0x184F);
  EXPECT_EQ(b.machine.read8(SHADOW), 'R');

  for (std::uint32_t i = 0; i < 4000; i += 2) {
    ASSERT_EQ(b.machine.read8(TEXT + i), a->read8(TEXT + i)) << "B800h of PC B, cell " << i / 2;
    ASSERT_NE(a->read8(TEXT + i), 'Z');
  }
}

}  // namespace
