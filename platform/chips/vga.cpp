// The VGA's registers and timing; see vga.h. The video BIOS lives in video_bios.cpp.
#include "platform/chips/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/chips/vga_palettes.h"

namespace {
constexpr std::uint16_t ATTRIBUTE_PORT = 0x3C0;
constexpr std::uint16_t ATTRIBUTE_READ_PORT = 0x3C1;
constexpr std::uint16_t PIXEL_MASK_PORT = 0x3C6;
constexpr std::uint16_t DAC_READ_INDEX_PORT = 0x3C7;  // reads back the DAC state
constexpr std::uint16_t DAC_WRITE_INDEX_PORT = 0x3C8;
constexpr std::uint16_t DAC_DATA_PORT = 0x3C9;
constexpr std::uint16_t CRTC_INDEX_PORT = 0x3D4;
constexpr std::uint16_t CRTC_DATA_PORT = 0x3D5;
constexpr std::uint16_t INPUT_STATUS_PORT = 0x3DA;

constexpr std::uint8_t CRTC_CURSOR_START = 0x0A;
constexpr std::uint8_t CRTC_CURSOR_END = 0x0B;
constexpr std::uint8_t CRTC_CURSOR_HIGH = 0x0E;
constexpr std::uint8_t CRTC_CURSOR_LOW = 0x0F;
constexpr std::uint8_t ATTRIBUTE_MODE_CONTROL = 0x10;
constexpr std::uint8_t ATTRIBUTE_BLINK_BIT = 0x08;

constexpr std::uint32_t TEXT_MEMORY_BYTES = 0x8000;       // eight 4 KiB pages at B800h
constexpr std::uint32_t GRAPHICS_MEMORY_BYTES = 0x10000;  // the 64 KiB window at A000h

// Dots since power-on at t, and the first nanosecond at which a dot count is reached.
std::uint64_t dots_at(VirtualTime t) {
  return static_cast<std::uint64_t>(static_cast<WideUint>(t) * VGA_DOT_CLOCK_HZ / NS_PER_SECOND);
}
VirtualTime time_of_dot(std::uint64_t dot) {
  WideUint ns = static_cast<WideUint>(dot) * NS_PER_SECOND;
  return static_cast<VirtualTime>((ns + VGA_DOT_CLOCK_HZ - 1) / VGA_DOT_CLOCK_HZ);
}
}  // namespace

Vga::Vga(Machine& machine) : machine_(machine) {
  ports_ = machine.map_ports(
      ATTRIBUTE_PORT, 0x20, this,
      [](void* vga, std::uint16_t port) { return static_cast<Vga*>(vga)->read_port(port); },
      [](void* vga, std::uint16_t port, std::uint8_t v) {
        static_cast<Vga*>(vga)->write_port(port, v);
      });
  set_mode(0x03);
}

VirtualTime Vga::retrace_start(std::uint64_t frame) {
  return time_of_dot(frame * VGA_DOTS_PER_FRAME);
}
std::uint64_t Vga::frame_at(VirtualTime t) {
  return dots_at(t) / VGA_DOTS_PER_FRAME;
}
bool Vga::in_retrace(VirtualTime t) const {
  return (status_at(t) & VGA_STATUS_VERTICAL_RETRACE) != 0;
}

std::uint8_t Vga::status_at(VirtualTime t) {
  std::uint64_t in_frame = dots_at(t) % VGA_DOTS_PER_FRAME;
  std::uint64_t line = in_frame / VGA_DOTS_PER_LINE;
  std::uint64_t dot = in_frame % VGA_DOTS_PER_LINE;
  bool visible_line =
      line >= VGA_FIRST_VISIBLE_LINE && line < VGA_FIRST_VISIBLE_LINE + VGA_VISIBLE_LINES;
  std::uint8_t status = 0;
  if (!visible_line || dot >= VGA_VISIBLE_DOTS) status |= VGA_STATUS_DISPLAY_DISABLED;
  if (line < VGA_SYNC_LINES) status |= VGA_STATUS_VERTICAL_RETRACE;
  return status;
}

VirtualTime Vga::next_status_change(VirtualTime t) {
  std::uint64_t now_dot = dots_at(t);
  std::uint64_t frame_dot = now_dot - now_dot % VGA_DOTS_PER_FRAME;
  std::uint64_t in_frame = now_dot - frame_dot;
  std::uint64_t line = in_frame / VGA_DOTS_PER_LINE;
  std::uint64_t dot = in_frame % VGA_DOTS_PER_LINE;
  constexpr std::uint64_t LAST_VISIBLE_LINE = VGA_FIRST_VISIBLE_LINE + VGA_VISIBLE_LINES - 1;
  std::uint64_t next;  // dot within the frame (may be the next frame's first)
  if (line < VGA_SYNC_LINES) {
    next = VGA_SYNC_LINES * VGA_DOTS_PER_LINE;  // sync ends
  } else if (line < VGA_FIRST_VISIBLE_LINE) {
    next = VGA_FIRST_VISIBLE_LINE * VGA_DOTS_PER_LINE;  // the picture starts
  } else if (line <= LAST_VISIBLE_LINE && dot < VGA_VISIBLE_DOTS) {
    next = line * VGA_DOTS_PER_LINE + VGA_VISIBLE_DOTS;  // horizontal blanking starts
  } else if (line < LAST_VISIBLE_LINE) {
    next = (line + 1) * VGA_DOTS_PER_LINE;  // the next visible line starts
  } else {
    next = VGA_DOTS_PER_FRAME;  // through the front porch to the next retrace
  }
  return time_of_dot(frame_dot + next);
}

VirtualTime Vga::next_retrace_edge(VirtualTime t) {
  std::uint64_t now_dot = dots_at(t);
  std::uint64_t frame_dot = now_dot - now_dot % VGA_DOTS_PER_FRAME;
  std::uint64_t line = (now_dot - frame_dot) / VGA_DOTS_PER_LINE;
  std::uint64_t next =
      line < VGA_SYNC_LINES ? VGA_SYNC_LINES * VGA_DOTS_PER_LINE : VGA_DOTS_PER_FRAME;
  return time_of_dot(frame_dot + next);
}

void Vga::set_mode(std::uint8_t mode) {
  set_mode(mode, true);
}

void Vga::set_mode(std::uint8_t mode, bool clear_memory) {
  mode_ = mode;
  if (clear_memory) machine_.note_screen_cleared();
  if (mode == 0x13) {
    std::copy(MODE13_PALETTE.begin(), MODE13_PALETTE.end(), dac_.begin());
    for (int i = 0; i < 16; ++i) attribute_palette_[i] = static_cast<std::uint8_t>(i);
    if (clear_memory)
      std::memset(machine_.host_ptr(std::uint32_t{GRAPHICS_SEGMENT} << 4), 0,
                  GRAPHICS_MEMORY_BYTES);
  } else {
    std::copy(TEXT_MODE_PALETTE.begin(), TEXT_MODE_PALETTE.end(), dac_.begin());
    attribute_palette_ = TEXT_ATTRIBUTE_PALETTE;
    if (clear_memory) {
      // Blanks in light grey on black, a memory page at a time (a host pointer runs on within
      // its page).
      const std::uint32_t base = std::uint32_t{TEXT_SEGMENT} << 4;
      for (std::uint32_t page = 0; page < TEXT_MEMORY_BYTES; page += MEMORY_PAGE_SIZE) {
        std::uint8_t* cells = machine_.host_ptr(base + page);
        const std::uint32_t bytes = std::min(TEXT_MEMORY_BYTES - page, MEMORY_PAGE_SIZE);
        for (std::uint32_t a = 0; a < bytes; a += 2) {
          cells[a] = ' ';
          cells[a + 1] = 0x07;
        }
      }
    }
  }
  blink_enabled_ = true;
  pixel_mask_ = 0xFF;
  dac_read_index_ = dac_write_index_ = dac_component_ = 0;
  set_cursor_shape(0x06, 0x07);
  set_cursor_offset(0);
  ++changes_;
}

void Vga::set_dac_entry(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  dac_[3 * index + 0] = r & 0x3F;
  dac_[3 * index + 1] = g & 0x3F;
  dac_[3 * index + 2] = b & 0x3F;
  ++changes_;
}

void Vga::set_attribute_palette(std::uint8_t colour, std::uint8_t dac_index) {
  attribute_palette_[colour & 0x0F] = dac_index & 0x3F;
  ++changes_;
}

void Vga::set_cursor_shape(std::uint8_t start, std::uint8_t end) {
  cursor_start_ = start & 0x3F;
  cursor_end_ = end & 0x1F;
  crtc_[CRTC_CURSOR_START] = cursor_start_;
  crtc_[CRTC_CURSOR_END] = cursor_end_;
  ++changes_;
}

void Vga::set_cursor_offset(std::uint16_t offset) {
  cursor_offset_ = offset;
  crtc_[CRTC_CURSOR_HIGH] = static_cast<std::uint8_t>(offset >> 8);
  crtc_[CRTC_CURSOR_LOW] = static_cast<std::uint8_t>(offset);
  ++changes_;
}

std::uint8_t Vga::read_port(std::uint16_t port) {
  switch (port) {
    case ATTRIBUTE_PORT:
      return attribute_index_;
    case ATTRIBUTE_READ_PORT:
      if (attribute_index_ < 0x10) return attribute_palette_[attribute_index_];
      if (attribute_index_ == ATTRIBUTE_MODE_CONTROL)
        return blink_enabled_ ? ATTRIBUTE_BLINK_BIT : 0;
      return 0;
    case PIXEL_MASK_PORT:
      return pixel_mask_;
    case DAC_READ_INDEX_PORT:
      return dac_reading_ ? 0x03 : 0x00;
    case DAC_WRITE_INDEX_PORT:
      return dac_write_index_;
    case DAC_DATA_PORT:
      return read_dac_data();
    case CRTC_INDEX_PORT:
      return crtc_index_;
    case CRTC_DATA_PORT:
      return read_crtc();
    case INPUT_STATUS_PORT:
      return read_status();
    default:
      return 0xFF;
  }
}

void Vga::write_port(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case ATTRIBUTE_PORT:
      write_attribute(value);
      break;
    case PIXEL_MASK_PORT:
      pixel_mask_ = value;
      break;
    case DAC_READ_INDEX_PORT:
      dac_read_index_ = value;
      dac_component_ = 0;
      dac_reading_ = true;
      break;
    case DAC_WRITE_INDEX_PORT:
      dac_write_index_ = value;
      dac_component_ = 0;
      dac_reading_ = false;
      break;
    case DAC_DATA_PORT:
      write_dac_data(value);
      break;
    case CRTC_INDEX_PORT:
      crtc_index_ = value;
      break;
    case CRTC_DATA_PORT:
      write_crtc(value);
      break;
    default:
      break;
  }
}

// A program spinning on this port waits for the vertical retrace, so once a read brings no
// change of bit 3 the machine may jump or sleep exactly to that bit's next edge. Bit 0
// (horizontal blanking) is answered truly at every read, but the machine does not idle to its
// edges: that would wake a sleeping program 900 times a frame. A read that sees bit 3 change
// returns at once: the program goes on at the moment of the edge.
std::uint8_t Vga::read_status() {
  attribute_data_next_ = false;
  VirtualTime t = machine_.now();
  std::uint8_t status = status_at(t);
  if (((status ^ last_status_) & VGA_STATUS_VERTICAL_RETRACE) == 0)
    machine_.idle_poll(next_retrace_edge(t));
  last_status_ = status;
  return status;
}

std::uint8_t Vga::read_dac_data() {
  std::uint8_t value = dac_[3 * dac_read_index_ + dac_component_];
  if (++dac_component_ == 3) {
    dac_component_ = 0;
    ++dac_read_index_;
  }
  return value;
}

void Vga::write_dac_data(std::uint8_t value) {
  dac_latch_[dac_component_] = value & 0x3F;
  if (++dac_component_ == 3) {
    dac_component_ = 0;
    set_dac_entry(dac_write_index_, dac_latch_[0], dac_latch_[1], dac_latch_[2]);
    ++dac_write_index_;
  }
}

void Vga::write_attribute(std::uint8_t value) {
  if (!attribute_data_next_) {
    attribute_index_ = value & 0x3F;  // bit 5 (palette address source) is not modelled
  } else {
    std::uint8_t reg = attribute_index_ & 0x1F;
    if (reg < 0x10) {
      set_attribute_palette(reg, value);
    } else if (reg == ATTRIBUTE_MODE_CONTROL) {
      set_blink_enabled((value & ATTRIBUTE_BLINK_BIT) != 0);
    }
  }
  attribute_data_next_ = !attribute_data_next_;
}

void Vga::write_crtc(std::uint8_t value) {
  if (crtc_index_ >= crtc_.size()) return;
  crtc_[crtc_index_] = value;
  switch (crtc_index_) {
    case CRTC_CURSOR_START:
    case CRTC_CURSOR_END:
      set_cursor_shape(crtc_[CRTC_CURSOR_START], crtc_[CRTC_CURSOR_END]);
      break;
    case CRTC_CURSOR_HIGH:
    case CRTC_CURSOR_LOW:
      set_cursor_offset(
          static_cast<std::uint16_t>((crtc_[CRTC_CURSOR_HIGH] << 8) | crtc_[CRTC_CURSOR_LOW]));
      break;
    default:
      break;
  }
}

std::uint8_t Vga::read_crtc() const {
  return crtc_index_ < crtc_.size() ? crtc_[crtc_index_] : 0xFF;
}
