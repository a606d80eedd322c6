// The BIOS's own interrupt 8 handler and time-of-day services: it counts PIT periods in the
// data area at 0040:006Ch, rolls over at midnight (1800B0h ticks, flag at 0040:0070h) and
// answers interrupt 1Ah functions 00h and 01h.
#pragma once

#include <cstdint>

#include "platform/machine.h"

constexpr std::uint32_t BDA_TICK_COUNT = 0x46C;  // linear address of the 32-bit tick count
constexpr std::uint32_t BDA_MIDNIGHT_FLAG = 0x470;
constexpr std::uint32_t TICKS_PER_DAY = 0x1800B0;

class BiosTimer {
 public:
  // Takes vectors 08h and 1Ah.
  explicit BiosTimer(Machine& machine);
  BiosTimer(const BiosTimer&) = delete;
  BiosTimer& operator=(const BiosTimer&) = delete;

 private:
  void timer_interrupt(Regs& r);
  void time_of_day_service(Regs& r);

  Machine& machine_;
};

std::uint32_t bios_tick_count(const Machine& m);
