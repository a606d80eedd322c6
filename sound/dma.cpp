// DMA buffer allocation and 8237 channel programming; see dma.h.
#include "sound/dma.h"

#include "platform/machine.h"
#include "sound/memory.h"

namespace sound {

namespace {
std::uint8_t byte0(std::uint32_t v) {
  return static_cast<std::uint8_t>(v);
}
std::uint8_t byte1(std::uint32_t v) {
  return static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t read_count(const DmaChannelPorts& row) {
  Machine& m = machine();
  std::uint8_t lo = m.in8(row.count);
  std::uint8_t hi = m.in8(row.count);
  return static_cast<std::uint16_t>(lo | (hi << 8));
}
}  // namespace

void dma_alloc_buffer(std::uint16_t length, DmaBuffer& buffer) {
  FarPtr block = NIL_PTR;
  for (;;) {
    (void)mem_alloc(length, block);
    // A block that ends at or beyond a 64 KiB page cannot be transferred in one piece. It
    // stays allocated so that the next attempt lands elsewhere.
    if ((block.linear() & 0xFFFF) + std::uint32_t{length} < 0xFFFF) break;
  }
  buffer.block = block;
  buffer.linear_address = block.linear();
  buffer.length = length;
  buffer.channel = DMA_NO_CHANNEL;
}

Status dma_free_buffer(DmaBuffer& buffer) {
  if (buffer.block.is_nil()) return 0;
  Status status = mem_free(buffer.block);
  buffer.block = NIL_PTR;
  return status;
}

void dma_program(DmaBuffer& buffer, std::uint16_t channel, std::uint16_t auto_init) {
  Machine& m = machine();
  const DmaChannelPorts& row = dma_ports[channel & 7];
  auto c = static_cast<std::uint8_t>(channel & 3);
  buffer.channel = channel;
  m.out8(row.request, c);
  m.out8(row.single_mask, c | 4);
  m.out8(row.mode, static_cast<std::uint8_t>(
                       c + (auto_init != 0 ? DMA_MODE_SINGLE_READ_AUTO : DMA_MODE_SINGLE_READ)));
  m.out8(row.page, static_cast<std::uint8_t>(buffer.linear_address >> 16));
  m.out8(row.clear_flip_flop, 0);
  // The 16-bit controller counts words and addresses them within a 128 KiB page.
  bool words = channel >= 4;
  std::uint32_t address = words ? buffer.linear_address / 2 : buffer.linear_address;
  std::uint32_t count = (words ? buffer.length / 2u : buffer.length) - 1u;
  m.out8(row.address, byte0(address));
  m.out8(row.address, byte1(address));
  m.out8(row.count, byte0(count));
  m.out8(row.count, byte1(count));
  m.out8(row.single_mask, c);
}

void dma_mask_channel(std::uint16_t channel) {
  Machine& m = machine();
  const DmaChannelPorts& row = dma_ports[channel & 7];
  m.out8(row.single_mask, static_cast<std::uint8_t>((channel & 3) | 4));
  m.out8(row.clear_flip_flop, 0);
}

Status dma_get_position(const DmaBuffer& buffer, std::uint16_t& position) {
  const DmaChannelPorts& row = dma_ports[buffer.channel & 7];
  machine().out8(row.clear_flip_flop, 0);
  std::int32_t c1 = 0;
  for (;;) {
    // Two readings close together guard against reading the two halves of the count across
    // a change of its high byte. FFFFh (terminal count just reached) is a valid reading.
    c1 = static_cast<std::int16_t>(read_count(row));
    std::int32_t c2 = static_cast<std::int16_t>(read_count(row));
    auto difference = static_cast<std::int16_t>(c1 - c2);
    if (difference <= 4 && difference >= -4 && c1 < std::int32_t{buffer.length}) break;
  }
  if (buffer.channel >= 4) c1 *= 2;
  position = static_cast<std::uint16_t>(buffer.length - c1);
  return 0;
}

}  // namespace sound
