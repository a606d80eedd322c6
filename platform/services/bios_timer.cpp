// Default interrupt 8 and interrupt 1Ah; see bios_timer.h.
#include "platform/services/bios_timer.h"

#include "platform/machine.h"

namespace {
void timer_interrupt(Regs&) {
  Machine& m = machine();
  std::uint32_t ticks = m.read32(BDA_TICK_COUNT) + 1;
  if (ticks >= TICKS_PER_DAY) {
    ticks = 0;
    m.write8(BDA_MIDNIGHT_FLAG, 1);
  }
  m.write32(BDA_TICK_COUNT, ticks);
  Regs user;
  m.int86(0x1C, user);  // the user timer hook, an IRET unless a program takes it
  m.out8(0x20, 0x20);
}

void time_of_day_service(Regs& r) {
  Machine& m = machine();
  if (r.ah() == 0x00) {
    std::uint32_t ticks = m.read32(BDA_TICK_COUNT);
    r.cx = static_cast<std::uint16_t>(ticks >> 16);
    r.dx = static_cast<std::uint16_t>(ticks);
    r.set_al(m.read8(BDA_MIDNIGHT_FLAG));
    m.write8(BDA_MIDNIGHT_FLAG, 0);
  } else if (r.ah() == 0x01) {
    m.write32(BDA_TICK_COUNT, (std::uint32_t{r.cx} << 16) | r.dx);
    m.write8(BDA_MIDNIGHT_FLAG, 0);
  }
}
}  // namespace

void install_bios_timer(Machine& m) {
  m.set_vector(0x08, m.install_native(timer_interrupt));
  m.set_vector(0x1A, m.install_native(time_of_day_service));
}

std::uint32_t bios_tick_count() {
  return machine().read32(BDA_TICK_COUNT);
}
