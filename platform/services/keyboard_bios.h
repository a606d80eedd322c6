// The keyboard BIOS: the interrupt 9 handler that reads each scan code from port 60h, keeps
// the shift state in the data area and turns make codes into buffer words (US layout) in the
// 16-key buffer at 0040:001Eh, and interrupt 16h (read, check; extended keys read as 0
// followed by the scan code). Hosts and scripts type through keyboard_press.
#pragma once

#include <cstdint>

#include "platform/chips/keyboard.h"
#include "platform/machine.h"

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

class KeyboardBios {
 public:
  // Takes vectors 09h and 16h and sets up an empty buffer.
  KeyboardBios(Machine& machine, KeyboardController& controller);
  KeyboardBios(const KeyboardBios&) = delete;
  KeyboardBios& operator=(const KeyboardBios&) = delete;

  Machine& machine() const { return machine_; }
  KeyboardController& controller() const { return controller_; }

 private:
  void interrupt(Regs& r);
  void service(Regs& r);

  Machine& machine_;
  KeyboardController& controller_;
};

// A key goes down and up now: make code then break code through the controller, wrapped in
// the shift, ctrl or alt that the key's character needs (press 'A' is shift + A). While IRQ 1
// is masked at the PIC the controller's byte is lost, so the key never reaches the buffer.
void keyboard_press(KeyboardBios& bios, PcKey key);
// The BIOS's translation of a make code under the given shift flags into the word int 16h
// reports (scan code high, character low); 0 when the key yields nothing.
std::uint16_t bios_translate_key(std::uint8_t scan, std::uint8_t shift_flags);
