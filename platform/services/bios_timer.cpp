// Default interrupt 8 and interrupt 1Ah; see bios_timer.h.
#include "platform/services/bios_timer.h"

#include "platform/chips/pic.h"

// Both handlers capture this object, so it must live as long as the machine can still raise these
// interrupts.
BiosTimer::BiosTimer(Machine& m) : machine_(m) {
  m.set_vector(0x08, m.install_native([this](Regs& r) { timer_interrupt(r); }));
  m.set_vector(0x1A, m.install_native([this](Regs& r) { time_of_day_service(r); }));
}

void BiosTimer::timer_interrupt(Regs&) {
  Machine& m = machine_;
  std::uint32_t ticks = m.read32(BDA_TICK_COUNT) + 1;
  // The stored count runs from 0 to 1800AFh; the tick that would make it 1800B0h stores 0 instead.
  if (ticks >= TICKS_PER_DAY) {
    ticks = 0;
    m.write8(BDA_MIDNIGHT_FLAG, 1);
  }
  // Stored before the hook runs, so a program's 1Ch handler reads the new count.
  m.write32(BDA_TICK_COUNT, ticks);
  Regs user;
  m.int86(0x1C, user);  // the user timer hook, an IRET unless a program takes it
  m.out8(PIC1_COMMAND, PIC_EOI);
}

void BiosTimer::time_of_day_service(Regs& r) {
  Machine& m = machine_;
  if (r.ah() == 0x00) {
    std::uint32_t ticks = m.read32(BDA_TICK_COUNT);
    // High word in CX, low word in DX: a count of 12345h gives CX=1 and DX=2345h.
    r.cx = static_cast<std::uint16_t>(ticks >> 16);
    r.dx = static_cast<std::uint16_t>(ticks);
    r.set_al(m.read8(BDA_MIDNIGHT_FLAG));
    // Reading clears the flag, so each midnight is reported to one caller only.
    m.write8(BDA_MIDNIGHT_FLAG, 0);
  } else if (r.ah() == 0x01) {
    m.write32(BDA_TICK_COUNT, (std::uint32_t{r.cx} << 16) | r.dx);
    m.write8(BDA_MIDNIGHT_FLAG, 0);
  }
}

std::uint32_t bios_tick_count(const Machine& m) {
  return m.read32(BDA_TICK_COUNT);
}
