// The DOS hooks; see dos_hooks.h.
#include "door/doubles/dos_hooks.h"

// Puts itself in front of interrupt 21h, answers date, time and program loading from its own
// fields, and hands other calls to the handler it found. That handler is saved before the vector
// changes, or calls would loop back here. The native handler holds this, so the object must stay
// in place while the vector points to it.
DosHooks::DosHooks(Machine& m) : machine_(m), previous_(m.get_vector(0x21)) {
  m.set_vector(0x21, m.install_native([this](Regs& r) { service(r); }));
}

void DosHooks::service(Regs& r) {
  switch (r.ah()) {
    case 0x2A:
      r.cx = year;
      r.set_dh(month);
      r.set_dl(day);
      r.set_al(weekday);
      r.set_carry(false);
      return;
    case 0x2C:
      r.set_ch(hour);
      r.set_cl(minute);
      r.set_dh(second);
      r.set_dl(hundredths);
      r.set_carry(false);
      return;
    case 0x4B: {
      if (!take_exec) break;
      Exec e;
      for (std::uint32_t a = FarPtr{r.dx, r.ds}.linear(); machine_.read8(a) != 0; ++a)
        e.program.push_back(static_cast<char>(machine_.read8(a)));
      // The tail's pointer is at offset 2 of the block, as dos_exec lays it out.
      FarPtr tail = machine_.read_far(FarPtr{r.bx, r.es}.linear() + 2);
      std::uint8_t n = machine_.read8(tail.linear());
      for (std::uint8_t i = 0; i < n; ++i)
        e.tail.push_back(static_cast<char>(machine_.read8(tail.linear() + 1 + i)));
      // Recorded first, so on_exec already finds its own entry in execs.
      execs.push_back(e);
      if (on_exec) on_exec(e);
      r.set_carry(false);
      return;
    }
    case 0x40: {
      // Copied before DOS runs, since it returns its result in the same registers.
      const std::uint16_t handle = r.bx, count = r.cx;
      machine_.call_far(previous_, r);
      if (after_write) after_write(handle, count);
      return;
    }
    default:
      break;
  }
  machine_.call_far(previous_, r);
}
