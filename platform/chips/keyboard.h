// The keyboard and its controller: scan codes through port 60h and IRQ 1, one byte at a time.
// The BIOS side (interrupts 9 and 16h) is services/keyboard_bios.h. Hosts and scripts send
// the keyboard's bytes here.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/machine.h"

class Pic;

// A key as the PC knows it: the make scan code and the character the BIOS would report for
// it (0 for extended keys such as the cursor keys).
struct PcKey {
  std::uint8_t scan = 0;
  std::uint8_t ascii = 0;
  bool operator==(const PcKey&) const = default;
};

constexpr std::uint16_t KEYBOARD_DATA_PORT = 0x60;  // the byte the keyboard sent last

// Make codes of the keys the programs and scripts name.
constexpr std::uint8_t SCAN_ESC = 0x01;
constexpr std::uint8_t SCAN_BACKSPACE = 0x0E;
constexpr std::uint8_t SCAN_TAB = 0x0F;
constexpr std::uint8_t SCAN_ENTER = 0x1C;
constexpr std::uint8_t SCAN_CTRL = 0x1D;
constexpr std::uint8_t SCAN_LEFT_SHIFT = 0x2A;
constexpr std::uint8_t SCAN_RIGHT_SHIFT = 0x36;
constexpr std::uint8_t SCAN_ALT = 0x38;
constexpr std::uint8_t SCAN_SPACE = 0x39;
constexpr std::uint8_t SCAN_CAPS_LOCK = 0x3A;
constexpr std::uint8_t SCAN_F1 = 0x3B;
constexpr std::uint8_t SCAN_NUM_LOCK = 0x45;
constexpr std::uint8_t SCAN_SCROLL_LOCK = 0x46;
constexpr std::uint8_t SCAN_HOME = 0x47;
constexpr std::uint8_t SCAN_UP = 0x48;
constexpr std::uint8_t SCAN_PAGE_UP = 0x49;
constexpr std::uint8_t SCAN_LEFT = 0x4B;
constexpr std::uint8_t SCAN_RIGHT = 0x4D;
constexpr std::uint8_t SCAN_END = 0x4F;
constexpr std::uint8_t SCAN_DOWN = 0x50;
constexpr std::uint8_t SCAN_PAGE_DOWN = 0x51;
constexpr std::uint8_t SCAN_INSERT = 0x52;
constexpr std::uint8_t SCAN_DELETE = 0x53;
constexpr std::uint8_t SCAN_BREAK_BIT = 0x80;
constexpr std::uint8_t SCAN_EXTENDED_PREFIX = 0xE0;

// The keyboard controller's side: bytes from the keyboard reach port 60h one at a time, each
// raising IRQ 1; the next follows once the byte is read, after the serial link's byte time.
class KeyboardController : public Device {
 public:
  // About 11 bits at 10 kbit/s from the keyboard to the controller.
  static constexpr VirtualTime BYTE_TIME = NS_PER_MS;

  KeyboardController(Machine& machine, Pic& pic);
  KeyboardController(const KeyboardController&) = delete;
  KeyboardController& operator=(const KeyboardController&) = delete;
  VirtualTime next_event() const override { return next_load_; }
  bool announces_reschedules() const override { return true; }
  void on_event(VirtualTime when) override;

  void send(std::uint8_t byte);  // a byte from the keyboard
  // Keys pressed and bytes arriving while IRQ 1 was masked: nobody took them.
  void drop_key() { ++lost_keys_; }
  std::uint64_t lost_keys() const { return lost_keys_; }
  std::uint64_t lost_bytes() const { return lost_bytes_; }
  // Whether IRQ 1 is masked at the PIC, so nobody would take a byte now.
  bool irq_masked() const;

 private:
  std::uint8_t read_data();
  std::uint8_t read_status();

  Machine& machine_;
  Pic& pic_;
  std::deque<std::uint8_t> pending_;
  std::uint8_t output_ = 0;
  bool output_full_ = false;
  VirtualTime next_load_ = NEVER;
  std::uint64_t lost_keys_ = 0;
  std::uint64_t lost_bytes_ = 0;
  PortRegistration data_port_, status_port_;
  DeviceRegistration events_;
};

// One key going down or up on its own (for holding modifiers); extended keys take the E0h
// prefix first.
void keyboard_key_down(KeyboardController& keyboard, std::uint8_t scan, bool extended = false);
void keyboard_key_up(KeyboardController& keyboard, std::uint8_t scan, bool extended = false);
