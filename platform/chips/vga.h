// The VGA as the programs and the front-ends see it: text memory at B800h and the mode-13h
// screen at A000h (plain memory of the machine), the DAC (3C7h-3C9h), input status 1 (3DAh)
// with a 70 Hz vertical retrace, the attribute palette that maps the 16 text colours onto
// DAC entries, the CRTC cursor (3D4h/3D5h), blink, and modes 03h and 13h with the BIOS
// default palettes. Front-ends read the state below; programs go through ports and int 10h.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

// 720x400 text timing: 28.322 MHz dot clock, 900 dots by 449 lines per frame.
constexpr std::uint64_t VGA_DOT_CLOCK_HZ = 28'322'000;
constexpr std::uint64_t VGA_DOTS_PER_FRAME = 900 * 449;
constexpr VirtualTime VGA_RETRACE_LENGTH = 2 * 900 * NS_PER_SECOND / VGA_DOT_CLOCK_HZ;  // 2 lines

// The frame as seen from the start of vertical sync: 2 sync lines, 35 lines of back porch,
// 400 visible lines, 12 lines of front porch. Each line shows 720 dots and blanks 180.
constexpr std::uint64_t VGA_DOTS_PER_LINE = 900;
constexpr std::uint64_t VGA_VISIBLE_DOTS = 720;
constexpr std::uint64_t VGA_LINES_PER_FRAME = 449;
constexpr std::uint64_t VGA_SYNC_LINES = 2;
constexpr std::uint64_t VGA_FIRST_VISIBLE_LINE = 37;
constexpr std::uint64_t VGA_VISIBLE_LINES = 400;

// Input status 1 bits.
constexpr std::uint8_t VGA_STATUS_DISPLAY_DISABLED = 0x01;
constexpr std::uint8_t VGA_STATUS_VERTICAL_RETRACE = 0x08;

constexpr std::uint16_t TEXT_COLUMNS = 80;
constexpr std::uint16_t TEXT_ROWS = 25;
constexpr std::uint16_t TEXT_PAGE_BYTES = 0x1000;  // one 80x25 page, rounded to 4 KiB

class Vga {
 public:
  explicit Vga(Machine& machine);
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  // Retrace timing (frame n's retrace starts at retrace_start(n)).
  static VirtualTime retrace_start(std::uint64_t frame);
  static std::uint64_t frame_at(VirtualTime t);
  bool in_retrace(VirtualTime t) const;
  // What input status 1 reads at t, and the first moment after t at which it reads otherwise.
  static std::uint8_t status_at(VirtualTime t);
  static VirtualTime next_status_change(VirtualTime t);
  static VirtualTime next_retrace_edge(VirtualTime t);  // bit 3 of the status only

  std::uint8_t mode() const { return mode_; }  // 03h or 13h
  void set_mode(std::uint8_t mode);            // what int 10h AH=00h does (clears, palettes)
  void set_mode(std::uint8_t mode, bool clear_memory);
  const std::array<std::uint8_t, 768>& dac() const { return dac_; }  // 6-bit components
  void set_dac_entry(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // Text colour c (0-15) is shown with DAC entry attribute_palette()[c].
  const std::array<std::uint8_t, 16>& attribute_palette() const { return attribute_palette_; }
  void set_attribute_palette(std::uint8_t colour, std::uint8_t dac_index);
  bool blink_enabled() const { return blink_enabled_; }  // attribute bit 7 blinks, else bright bg
  void set_blink_enabled(bool on) {
    blink_enabled_ = on;
    ++changes_;
  }
  // CRTC cursor: start/end scan lines (bit 5 of start hides it) and cell position 0..1999.
  std::uint8_t cursor_start() const { return cursor_start_; }
  std::uint8_t cursor_end() const { return cursor_end_; }
  std::uint16_t cursor_offset() const { return cursor_offset_; }
  bool cursor_visible() const {
    return (cursor_start_ & 0x20) == 0 && cursor_start_ <= cursor_end_;
  }
  void set_cursor_shape(std::uint8_t start, std::uint8_t end);
  void set_cursor_offset(std::uint16_t offset);
  // Bumped on every change of state that is not screen memory (DAC, mode, cursor, blink), so
  // a front-end knows when to redraw without comparing everything.
  std::uint64_t changes() const { return changes_; }

 private:
  std::uint8_t read_port(std::uint16_t port);
  void write_port(std::uint16_t port, std::uint8_t value);
  std::uint8_t read_status();
  std::uint8_t read_dac_data();
  void write_dac_data(std::uint8_t value);
  void write_attribute(std::uint8_t value);
  void write_crtc(std::uint8_t value);
  std::uint8_t read_crtc() const;

  Machine& machine_;
  std::uint8_t mode_ = 0x03;
  std::array<std::uint8_t, 768> dac_{};
  std::array<std::uint8_t, 16> attribute_palette_{};
  bool blink_enabled_ = true;
  std::uint8_t cursor_start_ = 6, cursor_end_ = 7;
  std::uint16_t cursor_offset_ = 0;
  std::uint8_t dac_read_index_ = 0, dac_write_index_ = 0, dac_component_ = 0;
  bool dac_reading_ = false;                 // the last index written was the read index (3C7h)
  std::array<std::uint8_t, 3> dac_latch_{};  // a write takes effect after the blue component
  std::uint8_t pixel_mask_ = 0xFF;
  std::uint8_t crtc_index_ = 0;
  std::array<std::uint8_t, 0x19> crtc_{};
  std::uint8_t attribute_index_ = 0;
  bool attribute_data_next_ = false;  // the 3C0h flip-flop; reading 3DAh resets it
  std::uint8_t last_status_ = 0xFF;   // what the previous read of 3DAh answered
  std::uint64_t changes_ = 0;
  PortRegistration ports_;
};
