// The keyboard: scan codes through port 60h and IRQ 1, the BIOS interrupt 9 handler that
// turns them into the 16-key buffer at 0040:001Eh, and interrupt 16h (read, check; extended
// keys read as 0 followed by the scan code). Hosts and scripts press keys here.
#pragma once

#include <cstdint>

class Machine;

// A key as the PC knows it: the make scan code and the character the BIOS would report for
// it (0 for extended keys such as the cursor keys).
struct PcKey {
  std::uint8_t scan = 0;
  std::uint8_t ascii = 0;
  bool operator==(const PcKey&) const = default;
};

void install_keyboard(Machine& m);
// A key goes down and up now: make code then break code through the controller. While IRQ 1
// is masked at the PIC the controller's byte is lost, so the key never reaches the buffer.
void keyboard_press(Machine& m, PcKey key);
