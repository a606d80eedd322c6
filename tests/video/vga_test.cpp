// The VGA at port level and through the video BIOS: default palettes, DAC auto-advance,
// retrace timing of input status 1, the attribute mapping, the cursor, text output.
#include "platform/chips/vga.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/chips/vga_palettes.h"
#include "tests/support/test_machine.h"

namespace {
Vga& vga(TestMachine& m) {
  return m.pc().vga;
}

std::array<std::uint8_t, 3> read_dac_port(Machine& m, std::uint8_t index) {
  m.out8(0x3C7, index);
  return {m.in8(0x3C9), m.in8(0x3C9), m.in8(0x3C9)};
}

std::uint16_t cell(Machine& m, int column, int row) {
  return m.read16(0xB8000u + 2u * (row * 80 + column));
}
}  // namespace

TEST(VgaPalette, TextModeMapsColoursOntoTheEgaPalette) {
  TestMachine m;
  const auto& map = vga(m).attribute_palette();
  const std::array<std::uint8_t, 16> expected_map = {0,  1,  2,  3,  4,  5,  20, 7,
                                                     56, 57, 58, 59, 60, 61, 62, 63};
  EXPECT_EQ(map, expected_map);
  struct Case {
    int colour;
    std::array<std::uint8_t, 3> rgb;
  };
  // The 16 text colours as a VGA shows them: brown is not dark yellow.
  const Case cases[] = {{0, {0, 0, 0}},    {1, {0, 0, 42}},    {4, {42, 0, 0}},
                        {6, {42, 21, 0}},  {7, {42, 42, 42}},  {8, {21, 21, 21}},
                        {9, {21, 21, 63}}, {14, {63, 63, 21}}, {15, {63, 63, 63}}};
  for (const Case& c : cases)
    EXPECT_EQ(read_dac_port(*m, map[c.colour]), c.rgb) << "text colour " << c.colour;
  EXPECT_EQ(read_dac_port(*m, 64), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(VgaPalette, Mode13hLoadsTheStandardPalette) {
  TestMachine m;
  m->write8(0xA0000, 0x55);
  int10(*m, 0x0013);
  EXPECT_EQ(vga(m).mode(), 0x13);
  EXPECT_EQ(m->read8(0x449), 0x13);
  EXPECT_EQ(m->read8(0xA0000), 0);  // cleared
  struct Case {
    int index;
    std::array<std::uint8_t, 3> rgb;
  };
  const Case cases[] = {
      {6, {42, 21, 0}},    {15, {63, 63, 63}},  {16, {0, 0, 0}},     {17, {5, 5, 5}},
      {23, {24, 24, 24}},  {31, {63, 63, 63}},  {32, {0, 0, 63}},    {34, {31, 0, 63}},
      {35, {47, 0, 63}},   {40, {63, 0, 0}},    {44, {63, 63, 0}},   {48, {0, 63, 0}},
      {52, {0, 63, 63}},   {55, {0, 16, 63}},   {56, {31, 31, 63}},  {57, {39, 31, 63}},
      {80, {45, 45, 63}},  {81, {49, 45, 63}},  {83, {58, 45, 63}},  {104, {0, 0, 28}},
      {105, {7, 0, 28}},   {128, {14, 14, 28}}, {129, {17, 14, 28}}, {152, {20, 20, 28}},
      {176, {0, 0, 16}},   {200, {8, 8, 16}},   {224, {11, 11, 16}}, {225, {12, 11, 16}},
      {226, {13, 11, 16}}, {227, {15, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_dac_port(*m, c.index), c.rgb) << "entry " << c.index;
  int10(*m, 0x0003);
  EXPECT_EQ(vga(m).dac(), TEXT_MODE_PALETTE);
  EXPECT_EQ(cell(*m, 0, 0), 0x0720);
}

TEST(VgaDac, IndexAdvancesAfterEveryThirdAccessAndKeepsSixBits) {
  TestMachine m;
  m->out8(0x3C8, 10);
  for (std::uint8_t v : {1, 2, 3, 4, 5, 0xFF}) m->out8(0x3C9, v);
  EXPECT_EQ(read_dac_port(*m, 10), (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(read_dac_port(*m, 11), (std::array<std::uint8_t, 3>{4, 5, 63}));
  EXPECT_EQ(m->in8(0x3C8), 12);  // the write index moved on by two entries

  // Reading six components in a row walks two entries too.
  m->out8(0x3C7, 10);
  std::array<std::uint8_t, 6> six{};
  for (auto& v : six) v = m->in8(0x3C9);
  EXPECT_EQ(six, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 63}));

  // An entry changes only once its blue component is written.
  m->out8(0x3C8, 20);
  m->out8(0x3C9, 9);
  m->out8(0x3C9, 9);
  EXPECT_EQ(read_dac_port(*m, 20), (std::array<std::uint8_t, 3>{42, 21, 0}));

  int10(*m, 0x1010, 30, 0x0203, 0x0100);  // BX entry, DH red, CH green, CL blue
  Regs r;
  r.ax = 0x1015;
  r.bx = 30;
  m->int86(0x10, r);
  EXPECT_EQ(r.dh(), 1);
  EXPECT_EQ(r.ch(), 2);
  EXPECT_EQ(r.cl(), 3);
}

TEST(VgaDac, BlockServicesCopyThroughMemory) {
  TestMachine m;
  std::uint32_t table = 0x20000;
  for (int i = 0; i < 6; ++i) m->write8(table + i, static_cast<std::uint8_t>(10 + i));
  Regs r;
  r.ax = 0x1012;
  r.bx = 100;
  r.cx = 2;
  r.es = 0x2000;
  r.dx = 0;
  m->int86(0x10, r);
  EXPECT_EQ(read_dac_port(*m, 101), (std::array<std::uint8_t, 3>{13, 14, 15}));
  r.ax = 0x1017;
  r.bx = 100;
  r.cx = 2;
  r.dx = 0x100;
  m->int86(0x10, r);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m->read8(table + 0x100 + i), 10 + i);
}

TEST(VgaTiming, RetraceComesSeventyTimesASecondForTwoLines) {
  TestMachine m;
  // Poll as a program would and note every edge of the retrace bit.
  std::vector<VirtualTime> rises, falls;
  bool in_retrace = (m->in8(0x3DA) & 8) != 0;
  int reads = 0;
  while (rises.size() < 4) {
    bool now_in = (m->in8(0x3DA) & 8) != 0;
    ++reads;
    if (now_in && !in_retrace) rises.push_back(m->now());
    if (!now_in && in_retrace) falls.push_back(m->now());
    in_retrace = now_in;
  }
  for (std::size_t i = 0; i < rises.size(); ++i) {
    std::uint64_t frame = Vga::frame_at(rises[i]);
    // Seen within one port access of the true start: the poll jumped straight to it.
    EXPECT_GE(rises[i], Vga::retrace_start(frame));
    EXPECT_LE(rises[i], Vga::retrace_start(frame) + 2 * Clock::SIM_IO_COST);
    if (i > 0) {
      EXPECT_EQ(frame, Vga::frame_at(rises[i - 1]) + 1);
    }
  }
  VirtualTime period = Vga::retrace_start(1001) - Vga::retrace_start(1);
  EXPECT_NEAR(static_cast<double>(NS_PER_SECOND) * 1000.0 / static_cast<double>(period), 70.086,
              0.001);
  ASSERT_FALSE(falls.empty());
  VirtualTime start = Vga::retrace_start(Vga::frame_at(falls.back()));
  EXPECT_NEAR(static_cast<double>(falls.back() - start), static_cast<double>(VGA_RETRACE_LENGTH),
              2.0 * Clock::SIM_IO_COST);
  // The poll jumps from edge to edge of the two bits (a few reads per edge); reading every
  // microsecond would take 14 000 reads a frame.
  EXPECT_LT(reads, 4 * 3 * 2 * 450);
}

TEST(VgaTiming, DisplayDisabledDuringBlankingOnly) {
  VirtualTime frame = Vga::retrace_start(100);
  auto at_dot = [&](std::uint64_t line, std::uint64_t dot) {
    return frame + (line * 900 + dot) * NS_PER_SECOND / VGA_DOT_CLOCK_HZ + 1;
  };
  EXPECT_EQ(Vga::status_at(at_dot(0, 10)), 0x09);     // vertical retrace, blank
  EXPECT_EQ(Vga::status_at(at_dot(5, 10)), 0x01);     // back porch: blank
  EXPECT_EQ(Vga::status_at(at_dot(100, 10)), 0x00);   // picture
  EXPECT_EQ(Vga::status_at(at_dot(100, 800)), 0x01);  // horizontal blanking
  EXPECT_EQ(Vga::status_at(at_dot(440, 10)), 0x01);   // front porch
  // The next change is the first moment that reads differently, wherever the poll starts.
  for (VirtualTime t : {at_dot(0, 10), at_dot(5, 10), at_dot(100, 10), at_dot(100, 800),
                        at_dot(436, 800), at_dot(440, 10)}) {
    VirtualTime next = Vga::next_status_change(t);
    EXPECT_NE(Vga::status_at(next), Vga::status_at(t));
    EXPECT_EQ(Vga::status_at(next - 1), Vga::status_at(t));
  }
  EXPECT_EQ(Vga::next_status_change(at_dot(440, 10)), Vga::retrace_start(101));
}

TEST(VgaCursor, BiosAndCrtcAgreeOnShapeAndPosition) {
  TestMachine m;
  int10(*m, 0x0200, 0, 0, 0x0A05);  // row 10, column 5
  EXPECT_EQ(vga(m).cursor_offset(), 10 * 80 + 5);
  m->out8(0x3D4, 0x0E);
  std::uint8_t high = m->in8(0x3D5);
  m->out8(0x3D4, 0x0F);
  std::uint8_t low = m->in8(0x3D5);
  EXPECT_EQ((high << 8) | low, 10 * 80 + 5);
  EXPECT_EQ(m->read16(0x450), 0x0A05);

  int10(*m, 0x0100, 0, 0x2607);
  EXPECT_FALSE(vga(m).cursor_visible());
  EXPECT_EQ(m->read16(0x460), 0x2607);
  int10(*m, 0x0100, 0, 0x0506);
  EXPECT_TRUE(vga(m).cursor_visible());
  EXPECT_EQ(vga(m).cursor_start(), 5);
  EXPECT_EQ(vga(m).cursor_end(), 6);

  m->out8(0x3D4, 0x0F);  // a program may move the cursor through the CRTC alone
  m->out8(0x3D5, 0x22);
  EXPECT_EQ(vga(m).cursor_offset(), (high << 8) | 0x22);
}

TEST(VideoBios, TeletypeWrapsScrollsAndHonoursControlCharacters) {
  TestMachine m;
  m->write16(0xB8000, 0x1E41);  // a marker on the top row
  auto tty = [&](char c) {
    int10(*m, static_cast<std::uint16_t>(0x0E00 | static_cast<std::uint8_t>(c)));
  };
  int10(*m, 0x0200, 0, 0, 0x0000 | 78);
  for (char c : {'x', 'y', 'z'}) tty(c);
  EXPECT_EQ(cell(*m, 78, 0) & 0xFF, 'x');
  EXPECT_EQ(cell(*m, 0, 1) & 0xFF, 'z');  // wrapped
  tty('\b');
  tty('\b');
  EXPECT_EQ(m->read8(0x450), 0);  // backspace stops at the margin
  tty('\a');
  EXPECT_EQ(m->read16(0x450), 0x0100);
  int10(*m, 0x0200, 0, 0, 0x1805);  // bottom row, column 5
  tty('\r');
  tty('\n');
  EXPECT_EQ(m->read16(0x450), 0x1800);  // still the bottom row: the screen moved up
  EXPECT_EQ(cell(*m, 0, 0) & 0xFF, 'z');
  EXPECT_EQ(cell(*m, 0, 24), 0x0720);
}

TEST(VideoBios, ScrollWindowsAndWriteCharacters) {
  TestMachine m;
  for (int row = 0; row < 25; ++row)
    m->write16(0xB8000u + 2u * (row * 80 + 10), static_cast<std::uint16_t>(0x0700 | ('A' + row)));
  int10(*m, 0x0602, 0x1F00, 0x0205, 0x0614);  // up 2 in rows 2-6, columns 5-20
  EXPECT_EQ(cell(*m, 10, 2) & 0xFF, 'E');
  EXPECT_EQ(cell(*m, 10, 4) & 0xFF, 'G');
  EXPECT_EQ(cell(*m, 10, 5), 0x1F20);
  EXPECT_EQ(cell(*m, 10, 6), 0x1F20);
  EXPECT_EQ(cell(*m, 10, 7) & 0xFF, 'H');     // outside the window
  int10(*m, 0x0701, 0x0700, 0x0000, 0x0150);  // down 1 in rows 0-1
  EXPECT_EQ(cell(*m, 10, 1) & 0xFF, 'A');
  EXPECT_EQ(cell(*m, 10, 0), 0x0720);

  int10(*m, 0x0200, 0, 0, 0x0300);
  int10(*m, 0x0958, 0x004E, 3);  // three 'X' in yellow on red
  EXPECT_EQ(cell(*m, 2, 3), 0x4E58);
  EXPECT_EQ(cell(*m, 3, 3), 0x0720);
  EXPECT_EQ(m->read16(0x450), 0x0300);  // the cursor does not move
  int10(*m, 0x0A59, 0, 1);
  EXPECT_EQ(cell(*m, 0, 3), 0x4E59);  // character only
  Regs r;
  r.ax = 0x0800;
  m->int86(0x10, r);
  EXPECT_EQ(r.ax, 0x4E59);
  r.ax = 0x0F00;
  m->int86(0x10, r);
  EXPECT_EQ(r.al(), 3);
  EXPECT_EQ(r.ah(), 80);
}

TEST(VideoBios, BlinkToggleAndAttributeRegisters) {
  TestMachine m;
  EXPECT_TRUE(vga(m).blink_enabled());
  int10(*m, 0x1003, 0);
  EXPECT_FALSE(vga(m).blink_enabled());
  std::uint64_t changes = vga(m).changes();
  // The attribute controller through its own port: reading 3DAh resets the flip-flop.
  m->in8(0x3DA);
  m->out8(0x3C0, 0x10);
  m->out8(0x3C0, 0x08);
  EXPECT_TRUE(vga(m).blink_enabled());
  m->in8(0x3DA);
  m->out8(0x3C0, 0x06);
  m->out8(0x3C0, 0x06);
  EXPECT_EQ(vga(m).attribute_palette()[6], 6);
  EXPECT_GT(vga(m).changes(), changes);
}
