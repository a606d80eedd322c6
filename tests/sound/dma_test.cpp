// DMA channel programming: the port sequences for a byte and a word channel, masking, the
// play position (terminal count included) and buffers that would cross a 64 KiB page.
#include "sound/dma.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/chips/dma8237.h"
#include "platform/runtime/heap.h"
#include "sound/memory.h"
#include "tests/support/port_writes.h"
#include "tests/support/test_machine.h"

namespace {

sound::DmaBuffer buffer_at(std::uint32_t linear, std::uint16_t length) {
  sound::DmaBuffer b;
  b.linear_address = linear;
  b.length = length;
  b.channel = sound::DMA_NO_CHANNEL;
  return b;
}
}  // namespace

TEST(DmaProgram, PortSequencesForAByteAndAWordChannel) {
  struct Row {
    std::uint16_t channel;
    std::uint16_t length;
    std::vector<Written> expected;
  };
  const Row rows[] = {
      {1,
       1744,
       {{0x09, 0x01},
        {0x0A, 0x05},
        {0x0B, 0x59},
        {0x83, 0x02},
        {0x0C, 0x00},
        {0x02, 0x00},
        {0x02, 0xF0},
        {0x03, 0xCF},
        {0x03, 0x06},
        {0x0A, 0x01}}},
      {5,
       7072,
       {{0xD2, 0x01},
        {0xD4, 0x05},
        {0xD6, 0x59},
        {0x8B, 0x02},
        {0xD8, 0x00},
        {0xC4, 0x00},
        {0xC4, 0x78},
        {0xC6, 0xCF},
        {0xC6, 0x0D},
        {0xD4, 0x01}}},
  };
  for (const Row& row : rows) {
    TestMachine m({}, std::nullopt);  // no card: nothing else pulls from the channels
    sound::DmaBuffer b = buffer_at(0x2F000, row.length);
    m->start_trace();
    sound::dma_program(b, row.channel, 1);
    EXPECT_EQ(writes_of(m->stop_trace()), row.expected) << "channel " << row.channel;
    EXPECT_EQ(b.channel, row.channel);
    Dma8237& dma = m.pc().dma;
    EXPECT_FALSE(dma.masked(row.channel));
    EXPECT_EQ(dma.next_linear(row.channel), 0x2F000u);
  }
}

TEST(DmaProgram, WithoutAutoInitialiseAndMasking) {
  TestMachine m({}, std::nullopt);
  sound::DmaBuffer b = buffer_at(0x2F000, 1744);
  sound::dma_program(b, 3, 0);
  Dma8237& dma = m.pc().dma;
  EXPECT_EQ(dma.mode(3), 0x4B);
  m->start_trace();
  sound::dma_mask_channel(3);
  sound::dma_mask_channel(6);
  EXPECT_EQ(writes_of(m->stop_trace()),
            (std::vector<Written>{{0x0A, 0x07}, {0x0C, 0x00}, {0xD4, 0x06}, {0xD8, 0x00}}));
  EXPECT_TRUE(dma.masked(3));
}

TEST(DmaPosition, FollowsTheTransferInBytesAndAcceptsTerminalCount) {
  TestMachine m({}, std::nullopt);
  Dma8237& dma = m.pc().dma;
  std::vector<std::uint8_t> sink(4096);
  std::uint16_t position = 0;

  sound::DmaBuffer bytes = buffer_at(0x2F000, 1744);
  sound::dma_program(bytes, 1, 1);
  ASSERT_EQ(sound::dma_get_position(bytes, position), 0);
  EXPECT_EQ(position, 1);  // just past the byte being transferred
  dma.read_for_device(1, sink, 100);
  (void)sound::dma_get_position(bytes, position);
  EXPECT_EQ(position, 101);

  sound::DmaBuffer words = buffer_at(0x2F000, 7072);
  sound::dma_program(words, 5, 1);
  dma.read_for_device(5, sink, 10);
  (void)sound::dma_get_position(words, position);
  EXPECT_EQ(position, 7072 - 2 * (3535 - 10));

  // A single-cycle transfer that has run out leaves FFFFh in the count register.
  sound::DmaBuffer once = buffer_at(0x2F000, 64);
  sound::dma_program(once, 1, 0);
  dma.read_for_device(1, sink, 64);
  ASSERT_EQ(dma.current_count(1), 0xFFFF);
  (void)sound::dma_get_position(once, position);
  EXPECT_EQ(position, 65);
}

TEST(DmaAlloc, ABufferThatWouldCrossA64KPageIsNeverUsed) {
  TestMachine m({}, std::nullopt);
  // The heap starts at 10000h: after this filler the next block would run past 1FFFFh.
  FarPtr filler = NIL_PTR;
  ASSERT_EQ(sound::mem_alloc(0xFA00, filler), 0);
  sound::DmaBuffer b;
  sound::dma_alloc_buffer(1744, b);
  EXPECT_EQ(b.length, 1744);
  EXPECT_EQ(b.channel, sound::DMA_NO_CHANNEL);
  EXPECT_EQ(b.linear_address, b.block.linear());
  EXPECT_GE(b.linear_address, 0x20000u);
  EXPECT_LT((b.linear_address & 0xFFFF) + b.length, 0xFFFFu);
  std::uint32_t before = heap_mem_avail();
  EXPECT_EQ(sound::dma_free_buffer(b), 0);
  EXPECT_GT(heap_mem_avail(), before);
  EXPECT_TRUE(b.block.is_nil());
  EXPECT_EQ(sound::dma_free_buffer(b), 0);  // nothing left to free
}
