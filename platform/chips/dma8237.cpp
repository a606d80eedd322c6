// The 8237 pair and the page registers; see dma8237.h.
#include "platform/chips/dma8237.h"

#include <algorithm>
#include <cstring>

namespace {
// Page register port of each channel, as the AT wires them.
constexpr std::array<std::uint8_t, DMA_CHANNELS> PAGE_PORT = {0x87, 0x83, 0x81, 0x82,
                                                              0x8F, 0x8B, 0x89, 0x8A};
constexpr std::uint16_t PAGE_FIRST = 0x81;
constexpr std::uint16_t PAGE_COUNT = 15;  // 81h-8Fh; 80h is the POST code port
constexpr std::uint16_t FIRST_CONTROLLER_BASE = 0x00;
constexpr std::uint16_t SECOND_CONTROLLER_BASE = 0xC0;
constexpr int REGISTERS = 16;

// Register numbers inside a controller (ports 00h-0Fh, or C0h + 2 x number).
constexpr int REG_STATUS_COMMAND = 8;
constexpr int REG_REQUEST = 9;
constexpr int REG_SINGLE_MASK = 10;
constexpr int REG_MODE = 11;
constexpr int REG_CLEAR_FLIP_FLOP = 12;
constexpr int REG_MASTER_CLEAR = 13;  // reads the temporary register
constexpr int REG_CLEAR_MASKS = 14;
constexpr int REG_ALL_MASKS = 15;

constexpr std::uint8_t COMMAND_CONTROLLER_DISABLE = 0x04;
constexpr std::uint8_t MASK_SET = 0x04;

// Channels 4-7 sit on the second controller and count in 16-bit words.
bool word_channel(int channel) {
  return channel >= 4;
}
}  // namespace

// Each register gets its own one-port mapping, so the handlers receive a controller and register
// number and need not decode the port or its stride. The handlers capture this, so the object must
// stay at one address while they are mapped.
Dma8237::Dma8237(Machine& machine) : machine_(machine) {
  for (int c = 0; c < 2; ++c) {
    std::uint16_t base = c == 0 ? FIRST_CONTROLLER_BASE : SECOND_CONTROLLER_BASE;
    int stride = c == 0 ? 1 : 2;
    for (int reg = 0; reg < REGISTERS; ++reg) {
      ports_.push_back(machine.map_ports(
          static_cast<std::uint16_t>(base + reg * stride), 1,
          [this, c, reg](std::uint16_t) { return read_controller(c, reg); },
          [this, c, reg](std::uint16_t, std::uint8_t v) { write_controller(c, reg, v); }));
    }
  }
  ports_.push_back(machine.map_ports(
      PAGE_FIRST, PAGE_COUNT, [this](std::uint16_t port) { return page_registers_[port - 0x80]; },
      [this](std::uint16_t port, std::uint8_t v) { page_registers_[port - 0x80] = v; }));
  master_clear(0);
  master_clear(1);
}

// Replaces any callback set before. The channel number is used as an index unchecked, so it must
// be 0-7.
void Dma8237::connect(int channel, std::function<void()> catch_up) {
  channels_[channel].catch_up = std::move(catch_up);
}

void Dma8237::disconnect(int channel) {
  channels_[channel].catch_up = nullptr;
}

std::uint8_t Dma8237::page(int channel) const {
  // Entry 0 stands for port 80h: channel 1 uses port 83h and so entry 3.
  return page_registers_[PAGE_PORT[channel] - 0x80];
}

// Channel 1 with page 02h and address 1234h gives 021234h. Channel 5 with page 03h and address
// 1000h gives 022000h, as the page's low bit is dropped and the word address doubled.
std::uint32_t Dma8237::next_linear(int channel) const {
  const Channel& ch = channels_[channel];
  if (word_channel(channel))  // words within a 128 KiB page; the page's bit 0 is not used
    return (std::uint32_t{page(channel) & 0xFEu} << 16) | (std::uint32_t{ch.current_address} << 1);
  return (std::uint32_t{page(channel)} << 16) | ch.current_address;
}

void Dma8237::catch_up(int channel) {
  // Copy: the device may disconnect while it catches up.
  std::function<void()> f = channels_[channel].catch_up;
  // The function is empty when no device is connected, and then there is nothing to bring up to
  // date.
  if (f) f();
}

// Masks the four channels and resets the flip-flop and command. Addresses, counts, modes and the
// connected devices are kept.
void Dma8237::master_clear(int controller) {
  Controller& ctl = controllers_[controller];
  ctl = Controller{};
  for (int i = 0; i < 4; ++i) {
    Channel& ch = channels_[controller * 4 + i];
    ch.masked = true;
    ch.terminal_count = false;
    ch.requested = false;
  }
}

std::uint8_t Dma8237::read_controller(int controller, int reg) {
  Controller& ctl = controllers_[controller];
  // Registers 0-7 are address and count pairs: register 5 is the count of the controller's channel
  // 2.
  if (reg < REG_STATUS_COMMAND) {
    int channel = controller * 4 + reg / 2;
    catch_up(channel);
    const Channel& ch = channels_[channel];
    std::uint16_t v = (reg & 1) ? ch.current_count : ch.current_address;
    // One flip-flop serves all four channels of a controller, so a 16-bit value takes two reads in
    // a row, low byte first when it starts clear. The device catches up before each of them, so
    // the value can move between the two.
    bool high = ctl.flip_flop_high;
    ctl.flip_flop_high = !high;
    return static_cast<std::uint8_t>(high ? v >> 8 : v);
  }
  switch (reg) {
    case REG_STATUS_COMMAND: {  // terminal count bits clear on reading
      std::uint8_t status = 0;
      for (int i = 0; i < 4; ++i) {
        int channel = controller * 4 + i;
        // Catching up comes before the bits are gathered, so a terminal count that is due by now
        // shows in this read. Channel 1 of the controller reports it as 02h and a request as 20h.
        catch_up(channel);
        Channel& ch = channels_[channel];
        if (ch.terminal_count) status |= static_cast<std::uint8_t>(1u << i);
        if (ch.requested) status |= static_cast<std::uint8_t>(0x10u << i);
        ch.terminal_count = false;
      }
      return status;
    }
    case REG_MASTER_CLEAR:
      return ctl.temporary;
    case REG_ALL_MASKS: {
      // The upper four bits read as ones: with just channel 1 open the result is FDh.
      std::uint8_t mask = 0xF0;
      for (int i = 0; i < 4; ++i)
        if (channels_[controller * 4 + i].masked) mask |= static_cast<std::uint8_t>(1u << i);
      return mask;
    }
    default:
      return 0xFF;  // write-only registers
  }
}

// Changes to a channel's address, count, mask or mode come after catch_up, so transfers due before
// the write still run under the old setting.
void Dma8237::write_controller(int controller, int reg, std::uint8_t value) {
  Controller& ctl = controllers_[controller];
  if (reg < REG_STATUS_COMMAND) {
    int channel = controller * 4 + reg / 2;
    catch_up(channel);  // what the device fetched so far came from the old setting
    Channel& ch = channels_[channel];
    std::uint16_t& base = (reg & 1) ? ch.base_count : ch.base_address;
    std::uint16_t& current = (reg & 1) ? ch.current_count : ch.current_address;
    if (ctl.flip_flop_high)
      base = static_cast<std::uint16_t>((base & 0x00FF) | (value << 8));
    else
      base = static_cast<std::uint16_t>((base & 0xFF00) | value);
    // Each byte written loads the whole current register from the base, not just its own half. The
    // base stays behind for the reload under auto-initialise.
    current = base;
    ctl.flip_flop_high = !ctl.flip_flop_high;
    return;
  }
  int first = controller * 4;
  switch (reg) {
    case REG_STATUS_COMMAND:
      ctl.command = value;
      break;
    case REG_REQUEST:
      // Bits 0-1 pick the channel and bit 2 sets or clears the request.
      channels_[first + (value & 3)].requested = (value & 0x04) != 0;
      break;
    case REG_SINGLE_MASK: {
      int channel = first + (value & 3);
      catch_up(channel);
      channels_[channel].masked = (value & MASK_SET) != 0;
      break;
    }
    case REG_MODE: {
      int channel = first + (value & 3);
      catch_up(channel);
      channels_[channel].mode = value;
      break;
    }
    case REG_CLEAR_FLIP_FLOP:
      ctl.flip_flop_high = false;
      break;
    case REG_MASTER_CLEAR:
      // This has to come before the clear, which masks the channels: a masked channel gives its
      // device nothing.
      for (int i = 0; i < 4; ++i) catch_up(first + i);
      master_clear(controller);
      break;
    case REG_CLEAR_MASKS:
      for (int i = 0; i < 4; ++i) {
        // The device catches up while the old mask still holds, so time spent masked is not later
        // counted as time to transfer.
        catch_up(first + i);
        channels_[first + i].masked = false;
      }
      break;
    case REG_ALL_MASKS:
      for (int i = 0; i < 4; ++i) {
        catch_up(first + i);
        // One bit per channel: 0Eh opens the controller's first channel and masks the other three.
        channels_[first + i].masked = (value & (1u << i)) != 0;
      }
      break;
    default:
      break;
  }
}

// Works in runs: each pass moves as many units as can go in one copy, then updates address and
// count, until the request is met or the channel stops at terminal count.
std::size_t Dma8237::read_for_device(int channel, std::span<std::uint8_t> out, std::size_t units) {
  Channel& ch = channels_[channel];
  const Controller& ctl = controllers_[channel / 4];
  std::uint8_t transfer = ch.mode & DMA_MODE_TRANSFER_MASK;
  if (ch.masked || (ctl.command & COMMAND_CONTROLLER_DISABLE) ||
      (transfer != DMA_MODE_READ && transfer != DMA_MODE_VERIFY))
    return 0;
  const std::size_t unit_bytes = word_channel(channel) ? 2 : 1;
  const bool down = (ch.mode & DMA_MODE_DECREMENT) != 0;
  // Only whole units that fit are moved: a 5-byte buffer takes 2 words.
  const std::size_t wanted = std::min(units, out.size() / unit_bytes);
  std::size_t moved = 0;
  while (moved < wanted) {
    // One run of units in a block: up to the terminal count and to where the address wraps
    // within its page; counting up, also to the end of the host memory page behind it.
    const std::uint32_t at = next_linear(channel);
    // Held in 32 bits because a count of FFFFh means 65536 units.
    const std::uint32_t left = std::uint32_t{ch.current_count} + 1;  // the count is units - 1
    std::size_t run = std::min<std::size_t>(wanted - moved, left);
    std::uint8_t* to = out.data() + moved * unit_bytes;
    if (!down) {
      const std::uint32_t in_page = MEMORY_PAGE_SIZE - at % MEMORY_SIZE % MEMORY_PAGE_SIZE;
      // The address wraps at 16 bits without a carry into the page register, so a run ends there:
      // from FFF0h at most 16 units go before the address is 0 again.
      run = std::min<std::size_t>({run, 0x10000u - ch.current_address, in_page / unit_bytes});
      if (transfer == DMA_MODE_READ)
        std::memcpy(to, machine_.host_ptr(at), run * unit_bytes);
      else
        std::memset(to, 0, run * unit_bytes);
    } else {
      // Counting down goes unit by unit, since a block copy runs upwards. The bytes within a word
      // still come in rising order.
      run = 1;
      for (std::size_t b = 0; b < unit_bytes; ++b)
        to[b] = transfer == DMA_MODE_READ ? machine_.read8(at + static_cast<std::uint32_t>(b)) : 0;
    }
    ch.current_address =
        static_cast<std::uint16_t>(down ? ch.current_address - run : ch.current_address + run);
    moved += run;
    // Part of the block is left: a count of 9 means 10 units, and after a run of 4 it is 5,
    // meaning 6.
    if (run < left) {
      ch.current_count = static_cast<std::uint16_t>(ch.current_count - run);
      continue;
    }
    // The unit sent at count 0 was the last.
    ch.current_count = 0xFFFF;
    ch.terminal_count = true;
    // With auto-initialise the loop goes on from the base values, so one call can pass through the
    // block several times.
    if (ch.mode & DMA_MODE_AUTO_INIT) {
      ch.current_address = ch.base_address;
      ch.current_count = ch.base_count;
    } else {
      ch.masked = true;  // the channel masks itself at terminal count
      break;
    }
  }
  return moved;
}
