// The 8237 pair: programming through the ports, a device pulling data, counts, wrap-around,
// terminal count, masks and the catch-up before register reads.
#include "platform/chips/dma8237.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_machine.h"

namespace {
Dma8237& dma(TestMachine& m) {
  return m.pc().dma;
}

void program_channel1(Machine& m, std::uint32_t linear, std::uint16_t length, std::uint8_t mode) {
  m.out8(0x0A, 0x05);  // mask channel 1
  m.out8(0x0B, mode);
  m.out8(0x83, static_cast<std::uint8_t>(linear >> 16));
  m.out8(0x0C, 0);
  m.out8(0x02, static_cast<std::uint8_t>(linear));
  m.out8(0x02, static_cast<std::uint8_t>(linear >> 8));
  m.out8(0x03, static_cast<std::uint8_t>(length - 1));
  m.out8(0x03, static_cast<std::uint8_t>((length - 1) >> 8));
  m.out8(0x0A, 0x01);  // unmask
}

std::uint16_t read_count(Machine& m, std::uint16_t port, std::uint16_t clear_port) {
  m.out8(clear_port, 0);
  std::uint8_t lo = m.in8(port);
  return static_cast<std::uint16_t>(lo | (m.in8(port) << 8));
}
}  // namespace

TEST(Dma8237, ByteChannelReadsMemoryCountsDownAndWrapsWithAutoInit) {
  TestMachine m;
  for (std::uint32_t i = 0; i < 8; ++i) m->write8(0x2F000 + i, static_cast<std::uint8_t>(0x10 + i));
  program_channel1(*m, 0x2F000, 8, 0x59);  // single, increment, auto-initialise, read
  std::vector<std::uint8_t> out(5);
  ASSERT_EQ(dma(m).read_for_device(1, out, 5), 5u);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14}));
  EXPECT_EQ(read_count(*m, 0x03, 0x0C), 2);  // units left minus one
  EXPECT_EQ(dma(m).next_linear(1), 0x2F005u);
  ASSERT_EQ(dma(m).read_for_device(1, out, 5), 5u);  // 3 to the end, then from the start
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x15, 0x16, 0x17, 0x10, 0x11}));
  EXPECT_EQ(read_count(*m, 0x03, 0x0C), 5);
  EXPECT_EQ(m->in8(0x08) & 0x02, 0x02);  // terminal count seen, cleared by reading
  EXPECT_EQ(m->in8(0x08) & 0x02, 0x00);
  EXPECT_FALSE(dma(m).masked(1));
}

TEST(Dma8237, SingleCycleStopsAtTerminalCountWithCountFFFF) {
  TestMachine m;
  program_channel1(*m, 0x2F000, 4, 0x49);  // without auto-initialise
  std::vector<std::uint8_t> out(8);
  EXPECT_EQ(dma(m).read_for_device(1, out, 8), 4u);
  EXPECT_TRUE(dma(m).masked(1));  // the channel masks itself
  EXPECT_EQ(read_count(*m, 0x03, 0x0C), 0xFFFF);
  EXPECT_EQ(dma(m).read_for_device(1, out, 8), 0u);
}

TEST(Dma8237, WordChannelAddressesWordsInA128KPage) {
  TestMachine m;
  // Channel 5 at word address FFFFh of the 128 KiB page 2: the last word of the page, then
  // the controller wraps to the page's start (the page register's bit 0 is not used).
  m->write16(0x3FFFE, 0x1234);
  m->write16(0x20000, 0xBEEF);
  m->out8(0xD4, 0x05);
  m->out8(0xD6, 0x59);
  m->out8(0x8B, 0x03);
  m->out8(0xD8, 0);
  m->out8(0xC4, 0xFF);
  m->out8(0xC4, 0xFF);
  m->out8(0xC6, 0x01);
  m->out8(0xC6, 0x00);
  m->out8(0xD4, 0x01);
  std::vector<std::uint8_t> out(4);
  ASSERT_EQ(dma(m).read_for_device(5, out, 2), 2u);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x34, 0x12, 0xEF, 0xBE}));
  EXPECT_EQ(read_count(*m, 0xC6, 0xD8), 1);  // reloaded by auto-initialise
}

TEST(Dma8237, MaskedOrWrongDirectionChannelMovesNothing) {
  TestMachine m;
  program_channel1(*m, 0x2F000, 16, 0x59);
  m->out8(0x0A, 0x05);
  std::vector<std::uint8_t> out(4);
  EXPECT_EQ(dma(m).read_for_device(1, out, 4), 0u);
  m->out8(0x0B, 0x55);  // write to memory: not a transfer the card's output can use
  m->out8(0x0A, 0x01);
  EXPECT_EQ(dma(m).read_for_device(1, out, 4), 0u);
  m->out8(0x0F, 0x00);  // all masks off at once, then master clear masks everything again
  m->out8(0x0D, 0x00);
  EXPECT_TRUE(dma(m).masked(0) && dma(m).masked(1) && dma(m).masked(2) && dma(m).masked(3));
}

TEST(Dma8237, DeviceCatchesUpBeforeTheCountIsRead) {
  TestMachine m;
  program_channel1(*m, 0x2F000, 100, 0x59);
  int calls = 0;
  dma(m).connect(1, [&] {
    ++calls;
    std::vector<std::uint8_t> out(10);
    dma(m).read_for_device(1, out, 10);
  });
  // One catch-up per byte read: the low byte shows 10 bytes fetched, by the time the high
  // byte is read the device has fetched 10 more.
  EXPECT_EQ(read_count(*m, 0x03, 0x0C), 99 - 10);
  EXPECT_EQ(calls, 2);
  dma(m).disconnect(1);
  EXPECT_EQ(read_count(*m, 0x03, 0x0C), 79);
}

// A large request moves in blocks: the same bytes as many one-unit requests, across the
// address wrap at the end of the 64 KiB page, the terminal count and its auto-initialise,
// and an EMS window (another host page) in the middle of the run.
TEST(Dma8237, OneLargeRequestMovesWhatUnitByUnitRequestsMove) {
  struct Case {
    std::uint32_t linear;
    std::uint16_t length;
    std::uint8_t mode;
  };
  const Case cases[] = {
      {0x2FFF0, 0x40, 0x59},   // wraps to 20000h inside the page, auto-initialise
      {0xDFF00, 0x300, 0x59},  // runs from conventional memory into the EMS frame
      {0x31000, 0x100, 0x49},  // single cycle: stops at terminal count
      {0x31000, 0x100, 0x79},  // counting down
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> one, many;
    for (const bool large : {true, false}) {
      TestMachine m;
      Regs r;
      r.ax = 0x4300;
      r.bx = 1;
      m->int86(0x67, r);  // one EMS page, shown in window 0
      r.ax = 0x4400;
      r.bx = 0;
      m->int86(0x67, r);
      for (std::uint32_t i = 0; i < 0x20000; ++i)
        m->write8((c.linear & 0xF0000) + i, static_cast<std::uint8_t>(i * 7 + (i >> 8)));
      program_channel1(*m, c.linear, c.length, c.mode);
      std::vector<std::uint8_t>& got = large ? one : many;
      std::vector<std::uint8_t> out(3 * c.length);
      if (large) {
        got.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(
                                                  dma(m).read_for_device(1, out, out.size())));
      } else {
        for (std::size_t i = 0; i < out.size(); ++i) {
          std::vector<std::uint8_t> unit(1);
          if (dma(m).read_for_device(1, unit, 1) == 0) break;
          got.push_back(unit[0]);
        }
      }
      got.push_back(static_cast<std::uint8_t>(read_count(*m, 0x03, 0x0C)));
    }
    EXPECT_EQ(one, many) << std::hex << c.linear << " mode " << int(c.mode);
    EXPECT_GT(one.size(), c.length);
  }
}
