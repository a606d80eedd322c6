// The timer service: takes over interrupt 8 and runs PIT channel 0 one-shot, re-armed from
// every interrupt, so that a music event happens every 11 931 counts (100 a second). Each
// event reads the play position, mixes up to it and runs the player's ticks; the BIOS keeps
// its time of day through a call of the previous handler per 65 536 counts that passed.
#pragma once

#include <cstdint>

#include "sound/status.h"

struct Regs;

namespace sound {

using TimerPreCallback = Status (*)();
using TimerMixCallback = Status (*)(std::uint16_t& tick);
using TimerTickCallback = Status (*)();

constexpr std::uint32_t TIMER_MUSIC_PERIOD = 11931;  // PIT counts: 100 events a second
constexpr std::uint32_t TIMER_BIOS_PERIOD = 65536;   // PIT counts per BIOS tick

[[nodiscard]] Status timer_init();
[[nodiscard]] Status timer_restore();
[[nodiscard]] Status timer_start_music(TimerPreCallback pre, TimerMixCallback mix);
[[nodiscard]] Status timer_stop_music();
[[nodiscard]] Status timer_set_tick_callback(TimerTickCallback tick);
[[nodiscard]] Status timer_clear_tick_callback();
// The interrupt 8 handler timer_init installs.
void timer_isr(Regs& regs);

// For inspection: the first failing status of a music pass (0 = none), and whether one runs.
[[nodiscard]] Status timer_error();
bool timer_busy();

}  // namespace sound
