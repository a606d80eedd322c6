// The video BIOS, interrupt 10h: mode set with the BIOS data area, cursor shape and position,
// scrolling, character output (direct and teletype), blink control and the DAC services.
// Text functions act on colour text memory; in mode 13h they keep the cursor but draw nothing.
#pragma once

#include <cstdint>

#include "platform/chips/vga.h"
#include "platform/machine.h"

class VideoBios {
 public:
  // Takes vector 10h and sets mode 03h, as the BIOS does at start-up.
  VideoBios(Machine& machine, Vga& vga);
  VideoBios(const VideoBios&) = delete;
  VideoBios& operator=(const VideoBios&) = delete;

 private:
  struct Position {
    std::uint8_t column;
    std::uint8_t row;
  };
  void video_service(Regs& r);
  bool text_mode() const;
  Position cursor_of(std::uint8_t page) const;
  void set_cursor(std::uint8_t page, Position p);
  void set_mode(Regs& r);
  void set_cursor_shape(Regs& r);
  void scroll(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
              int lines, std::uint8_t attr);
  void write_cells(Regs& r, bool with_attribute);
  void teletype(Regs& r);
  void palette_service(Regs& r);

  Machine& machine_;
  Vga& vga_;
};
