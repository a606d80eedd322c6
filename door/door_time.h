// Time, inactivity and carrier watch: the caller's minutes counted in BIOS ticks (1092 to the
// minute, never the wall clock), the idle count, and the carrier, checked on every key poll
// and every door wait.
#pragma once

#include <cstdint>

namespace door {

constexpr std::uint16_t TICKS_PER_MINUTE = 1092;

void time_tick();
void door_check();
void door_adjust_time(std::int16_t minutes);
void door_delay(std::uint16_t ms);
void door_inactivity_step();  // the last step of every key poll

// Harmless hooks for a program that sets none: warnings at 5, 2 and 1 minutes left, and an
// inactivity disconnect after idle_limit_minutes (0 never disconnects).
void default_minute_hook(std::uint16_t minutes_left);
bool default_inactivity_hook(std::uint16_t idle_minutes);
void door_reset_idle();  // a key came, or the sysop's shell is over: the caller is not idle
extern std::uint16_t idle_limit_minutes;

}  // namespace door
