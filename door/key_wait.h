// The door's key poll and its waits: each poll takes the local keyboard's and the caller's
// next keys into the queues of key_input.h, dispatches sysop keys and status pages, and runs
// the time watch of door_time.h, so a door that polls for keys or waits is always watched.
// It sits above both; neither of them waits for a key.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

bool door_key_pressed();
char door_read_key();
char door_wait_key_in(std::string_view set);
void door_flush_keys();
bool door_hotkey_hit();
char door_wait_hotkey();
void door_delay(std::uint16_t ms);  // about ms milliseconds, the checks running meanwhile

}  // namespace door
