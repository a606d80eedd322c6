// The BIOS's own interrupt 8 handler and time-of-day services: it counts PIT periods in the
// data area at 0040:006Ch, rolls over at midnight (1800B0h ticks, flag at 0040:0070h) and
// answers interrupt 1Ah functions 00h and 01h.
#pragma once

#include <cstdint>

class Machine;

constexpr std::uint32_t BDA_TICK_COUNT = 0x46C;  // linear address of the 32-bit tick count
constexpr std::uint32_t BDA_MIDNIGHT_FLAG = 0x470;
constexpr std::uint32_t TICKS_PER_DAY = 0x1800B0;

void install_bios_timer(Machine& m);
std::uint32_t bios_tick_count();
