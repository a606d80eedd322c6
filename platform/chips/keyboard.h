// The keyboard: scan codes through port 60h and IRQ 1, the BIOS interrupt 9 handler that
// turns them into the 16-key buffer at 0040:001Eh, and interrupt 16h (read, check; extended
// keys read as 0 followed by the scan code). Hosts and scripts press keys here.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/machine.h"

// A key as the PC knows it: the make scan code and the character the BIOS would report for
// it (0 for extended keys such as the cursor keys).
struct PcKey {
  std::uint8_t scan = 0;
  std::uint8_t ascii = 0;
  bool operator==(const PcKey&) const = default;
};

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

// BIOS data area fields of the keyboard (linear addresses).
constexpr std::uint32_t BDA_SHIFT_FLAGS = 0x417;   // bit 0 right shift .. bit 7 insert on
constexpr std::uint32_t BDA_SHIFT_FLAGS2 = 0x418;  // keys held: bit 4 scroll .. bit 7 insert
constexpr std::uint32_t BDA_KEY_HEAD = 0x41A;      // offsets in segment 0040h
constexpr std::uint32_t BDA_KEY_TAIL = 0x41C;
constexpr std::uint16_t KEY_BUFFER_START = 0x1E;
constexpr std::uint16_t KEY_BUFFER_END = 0x3E;
constexpr std::uint32_t BDA_KEY_BUFFER_START = 0x480;  // where the buffer lies, as offsets
constexpr std::uint32_t BDA_KEY_BUFFER_END = 0x482;
constexpr std::uint32_t BDA_KEYBOARD_STATUS = 0x496;  // bit 1: the last byte was E0h

constexpr std::uint8_t SHIFT_RIGHT = 0x01;
constexpr std::uint8_t SHIFT_LEFT = 0x02;
constexpr std::uint8_t SHIFT_CTRL = 0x04;
constexpr std::uint8_t SHIFT_ALT = 0x08;
constexpr std::uint8_t SHIFT_SCROLL_LOCK = 0x10;
constexpr std::uint8_t SHIFT_NUM_LOCK = 0x20;
constexpr std::uint8_t SHIFT_CAPS_LOCK = 0x40;
constexpr std::uint8_t SHIFT_INSERT = 0x80;

// The keyboard controller's side: bytes from the keyboard reach port 60h one at a time, each
// raising IRQ 1; the next follows once the byte is read, after the serial link's byte time.
class KeyboardController : public Device {
 public:
  // About 11 bits at 10 kbit/s from the keyboard to the controller.
  static constexpr VirtualTime BYTE_TIME = NS_PER_MS;

  explicit KeyboardController(Machine& machine);
  ~KeyboardController() override;
  VirtualTime next_event() const override { return next_load_; }
  bool announces_reschedules() const override { return true; }
  void on_event(VirtualTime when) override;

  void send(std::uint8_t byte);  // a byte from the keyboard
  // Keys pressed and bytes arriving while IRQ 1 was masked: nobody took them.
  void drop_key() { ++lost_keys_; }
  std::uint64_t lost_keys() const { return lost_keys_; }
  std::uint64_t lost_bytes() const { return lost_bytes_; }

 private:
  std::uint8_t read_data();
  std::uint8_t read_status();

  Machine& machine_;
  std::deque<std::uint8_t> pending_;
  std::uint8_t output_ = 0;
  bool output_full_ = false;
  VirtualTime next_load_ = NEVER;
  std::uint64_t lost_keys_ = 0;
  std::uint64_t lost_bytes_ = 0;
};

void install_keyboard(Machine& m);
// A key goes down and up now: make code then break code through the controller, wrapped in
// the shift, ctrl or alt that the key's character needs (press 'A' is shift + A). While IRQ 1
// is masked at the PIC the controller's byte is lost, so the key never reaches the buffer.
void keyboard_press(Machine& m, PcKey key);
// One key going down or up on its own (for holding modifiers); extended keys take the E0h
// prefix first.
void keyboard_key_down(Machine& m, std::uint8_t scan, bool extended = false);
void keyboard_key_up(Machine& m, std::uint8_t scan, bool extended = false);

// The BIOS's translation of a make code under the given shift flags into the word int 16h
// reports (scan code high, character low); 0 when the key yields nothing.
std::uint16_t bios_translate_key(std::uint8_t scan, std::uint8_t shift_flags);
