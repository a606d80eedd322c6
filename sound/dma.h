// The circular DMA buffer the Sound Blaster plays from, and the 8237 programming for it:
// one port table indexed by channel, so 8-bit channels (0-3) and 16-bit channels (4-7) share
// the code and differ only in byte or word addressing.
#pragma once

#include <array>
#include <cstdint>

#include "platform/far_ptr.h"
#include "sound/status.h"

namespace sound {

struct DmaBuffer {
  std::uint32_t linear_address = 0;
  std::uint16_t length = 0;   // bytes
  std::uint16_t channel = 0;  // last programmed; FFFFh after allocation
  FarPtr block = NIL_PTR;     // the heap block holding the buffer
};

constexpr std::uint16_t DMA_NO_CHANNEL = 0xFFFF;

// The ports of one channel, in the order the controller's registers are programmed.
struct DmaChannelPorts {
  std::uint16_t channel;
  std::uint16_t mask_bit;  // 1 << (channel mod 4)
  std::uint16_t address;
  std::uint16_t count;
  std::uint16_t request;
  std::uint16_t single_mask;
  std::uint16_t mode;
  std::uint16_t clear_flip_flop;
  std::uint16_t page;
};

constexpr std::array<DmaChannelPorts, 8> dma_ports = {{
    {0, 1, 0x00, 0x01, 0x09, 0x0A, 0x0B, 0x0C, 0x87},
    {1, 2, 0x02, 0x03, 0x09, 0x0A, 0x0B, 0x0C, 0x83},
    {2, 4, 0x04, 0x05, 0x09, 0x0A, 0x0B, 0x0C, 0x81},
    {3, 8, 0x06, 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x82},
    {4, 1, 0xC0, 0xC2, 0xD2, 0xD4, 0xD6, 0xD8, 0x8F},
    {5, 2, 0xC4, 0xC6, 0xD2, 0xD4, 0xD6, 0xD8, 0x8B},
    {6, 4, 0xC8, 0xCA, 0xD2, 0xD4, 0xD6, 0xD8, 0x89},
    {7, 8, 0xCC, 0xCE, 0xD2, 0xD4, 0xD6, 0xD8, 0x8A},
}};

// Mode register values before the channel bits: single transfer, address increment, read
// from memory, with or without auto-initialise.
constexpr std::uint8_t DMA_MODE_SINGLE_READ_AUTO = 0x58;
constexpr std::uint8_t DMA_MODE_SINGLE_READ = 0x48;

// Allocates a buffer the controller can address (one that does not cross a 64 KiB page);
// ends the program through mem_alloc when memory runs out.
void dma_alloc_buffer(std::uint16_t length, DmaBuffer& buffer);
[[nodiscard]] Status dma_free_buffer(DmaBuffer& buffer);
void dma_program(DmaBuffer& buffer, std::uint16_t channel, std::uint16_t auto_init);
void dma_mask_channel(std::uint16_t channel);
// The byte offset just past the one being transferred.
[[nodiscard]] Status dma_get_position(const DmaBuffer& buffer, std::uint16_t& position);

}  // namespace sound
