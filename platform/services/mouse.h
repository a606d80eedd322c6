// The mouse driver on interrupt 33h (00h reset, 01h show, 02h hide, 03h position and
// buttons, 04h set position) in text-mode coordinates: 8 units per cell, so the top row reads
// 0 and the bottom row 192. Hosts and scripts move the mouse here.
#pragma once

#include <cstdint>

class Machine;

constexpr std::uint8_t MOUSE_LEFT = 1;
constexpr std::uint8_t MOUSE_RIGHT = 2;

// Installs the driver when the machine's configuration has a mouse; else int 33h stays empty.
void install_mouse(Machine& m);
// The pointer at driver coordinates (x 0..632, y 0..192 in text mode) with these buttons.
void mouse_set_state(Machine& m, std::uint16_t x, std::uint16_t y, std::uint8_t buttons);

// What a front-end draws: whether the driver shows its pointer, and where (driver units,
// whole cells). Hidden when there is no driver.
struct MousePointer {
  bool visible = false;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint8_t buttons = 0;
};
MousePointer mouse_pointer(Machine& m);
