// The two cascaded 8237 DMA controllers of an AT: channels 0-3 move bytes (ports 00h-0Fh),
// channels 4-7 move words (ports C0h-DFh, registers on even ports), each with a page
// register (81h-8Fh). A device on a channel's request line pulls data from memory through
// read_for_device(); before a program reads a channel's address or count, the device gets the
// chance to catch up to the present, so the registers show what it has fetched by now.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/machine.h"

constexpr int DMA_CHANNELS = 8;

// Mode register fields.
constexpr std::uint8_t DMA_MODE_TRANSFER_MASK = 0x0C;
constexpr std::uint8_t DMA_MODE_VERIFY = 0x00;
constexpr std::uint8_t DMA_MODE_WRITE = 0x04;  // device to memory
constexpr std::uint8_t DMA_MODE_READ = 0x08;   // memory to device
constexpr std::uint8_t DMA_MODE_AUTO_INIT = 0x10;
constexpr std::uint8_t DMA_MODE_DECREMENT = 0x20;

class Dma8237 {
 public:
  explicit Dma8237(Machine& machine);
  Dma8237(const Dma8237&) = delete;
  Dma8237& operator=(const Dma8237&) = delete;

  // The device wired to a channel's request line; catch_up brings its transfers up to now.
  void connect(int channel, std::function<void()> catch_up);
  void disconnect(int channel);

  // Moves up to `units` bytes (channels 0-3) or words (4-7, two bytes each, little-endian)
  // from memory into `out` as the device's requests are granted, and returns how many
  // moved: fewer when the channel is masked, not set up for a read transfer, or reaches
  // terminal count without auto-initialise. A verify transfer moves the counters only and
  // gives zeros.
  std::size_t read_for_device(int channel, std::span<std::uint8_t> out, std::size_t units);

  // State as the hardware holds it, for devices and tests.
  bool masked(int channel) const { return channels_[channel].masked; }
  std::uint8_t mode(int channel) const { return channels_[channel].mode; }
  std::uint16_t current_count(int channel) const { return channels_[channel].current_count; }
  std::uint16_t current_address(int channel) const { return channels_[channel].current_address; }
  std::uint8_t page(int channel) const;
  bool terminal_count(int channel) const { return channels_[channel].terminal_count; }
  // The linear address the channel transfers next.
  std::uint32_t next_linear(int channel) const;

 private:
  struct Channel {
    std::uint16_t base_address = 0;
    std::uint16_t base_count = 0;
    std::uint16_t current_address = 0;
    std::uint16_t current_count = 0;
    std::uint8_t mode = 0;
    bool masked = true;
    bool terminal_count = false;  // reached since the status register was last read
    bool requested = false;       // software request bit
    std::function<void()> catch_up;
  };
  struct Controller {
    bool flip_flop_high = false;
    std::uint8_t command = 0;
    std::uint8_t temporary = 0;
  };

  std::uint8_t read_controller(int controller, int reg);
  void write_controller(int controller, int reg, std::uint8_t value);
  void master_clear(int controller);
  void catch_up(int channel);

  Machine& machine_;
  std::array<Channel, DMA_CHANNELS> channels_{};
  std::array<Controller, 2> controllers_{};
  std::array<std::uint8_t, 16> page_registers_{};  // 80h-8Fh as latched
  std::vector<PortRegistration> ports_;
};
