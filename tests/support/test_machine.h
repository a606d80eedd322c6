// A sim-clock PC for in-process tests: built, made current, torn down with the test.
#pragma once

#include "platform/machine.h"
#include "platform/pc.h"

class TestMachine {
 public:
  explicit TestMachine(MachineConfig config = {},
                       const std::optional<SbCard>& sound_card = SbCard{})
      : pc_(config, sound_card), scope_(pc_.machine) {}
  Machine& operator*() { return pc_.machine; }
  Machine* operator->() { return &pc_.machine; }
  Pc& pc() { return pc_; }

 private:
  Pc pc_;
  MachineScope scope_;
};

// A video BIOS call (INT 10h) with the registers it reads; what it returns in them.
inline Regs int10(Machine& m, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                  std::uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  m.int86(0x10, r);
  return r;
}
