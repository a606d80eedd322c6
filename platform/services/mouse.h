// The mouse driver on interrupt 33h (00h reset, 01h show, 02h hide, 03h position and
// buttons, 04h set position) in text-mode coordinates: 8 units per cell, so the top row reads
// 0 and the bottom row 192. Hosts and scripts move the mouse here.
#pragma once

#include <cstdint>

#include "platform/machine.h"

constexpr std::uint8_t MOUSE_LEFT = 1;
constexpr std::uint8_t MOUSE_RIGHT = 2;

// What a front-end draws: whether the driver shows its pointer, and where (driver units,
// whole cells). Hidden when there is no driver.
struct MousePointer {
  bool visible = false;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint8_t buttons = 0;
};

class MouseDriver {
 public:
  // Takes vector 33h.
  explicit MouseDriver(Machine& machine);
  MouseDriver(const MouseDriver&) = delete;
  MouseDriver& operator=(const MouseDriver&) = delete;

  // The pointer at driver coordinates (x 0..632, y 0..192 in text mode) with these buttons.
  void set_state(std::uint16_t x, std::uint16_t y, std::uint8_t buttons);
  MousePointer pointer() const;

 private:
  void service(Regs& r);

  Machine& machine_;
  std::uint16_t x_ = 0;
  std::uint16_t y_ = 0;
  std::uint8_t buttons_ = 0;
  int show_count_ = -1;  // the pointer shows while this is 0
  bool changed_ = true;  // something moved since the last read of function 03h
  VirtualTime last_read_ = NEVER;
};

// For a PC that may have no driver (null): then movement goes nowhere and nothing shows.
void mouse_set_state(MouseDriver* driver, std::uint16_t x, std::uint16_t y, std::uint8_t buttons);
MousePointer mouse_pointer(const MouseDriver* driver);
