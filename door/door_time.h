// Time, inactivity and carrier watch: the caller's minutes counted in BIOS ticks (1092 to the
// minute, never the wall clock), the idle count, and the carrier. The key wait (key_wait.h)
// runs these checks on every key poll and every door wait; this unit waits for nothing.
#pragma once

#include <cstdint>

namespace door {

constexpr std::uint16_t TICKS_PER_MINUTE = 1092;

// The watch's counters, in BIOS ticks; only this unit changes them.
struct TimeWatch {
  std::int32_t last_tick = 0;  // the count the previous time_tick saw
  std::uint16_t minute_ticks = 0;
  std::uint16_t idle_ticks = 0;
  std::uint16_t idle_asked = 0;
  // The same count without the 16-bit wrap, which would bring the hook's minutes back to 0
  // after 59: the hook is asked from these.
  std::uint32_t idle_ticks_long = 0;
  std::uint32_t idle_asked_long = 0;
  std::uint16_t shown_minutes = 0;  // minutes left as last drawn on status page 1
  bool shown_chat = false;
  std::int32_t clock_tick = 0;  // the count at the last redraw of page 4's clock
};
const TimeWatch& time_watch();
std::int32_t bios_ticks();  // the BIOS tick count, which starts again from 0 at midnight
void time_watch_reset();

void time_tick();
void door_check();
// At the end of the call: the whole minutes that passed since the last check, booked without
// the hook or the bar, up to the minute at which the check would have ended the call.
void book_passed_minutes();
void door_adjust_time(std::int16_t minutes);
void door_end_minute_now();   // the running minute is booked by the next check
void door_inactivity_step();  // the last step of every key poll, after a key reset the count

// Harmless hooks for a program that sets none: warnings at 5, 2 and 1 minutes left, and an
// inactivity disconnect after idle_limit_minutes (0 never disconnects).
void default_minute_hook(std::uint16_t minutes_left);
bool default_inactivity_hook(std::uint16_t idle_minutes);
void door_reset_idle();  // a key came, or the sysop's shell is over: the caller is not idle
extern std::uint16_t idle_limit_minutes;

}  // namespace door
