// Key input: the local keyboard and the caller's terminal merged into one stream of keys as
// the local keyboard gives them (a character, or 0 and a scan code), the caller's ANSI cursor
// keys and control keys translated, sysop keys dispatched, hot keys and pause keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

constexpr std::size_t KEY_QUEUE_LIMIT = 250;
// Status polls the second byte of a caller's NUL-led key is waited for.
constexpr int SECOND_BYTE_POLLS = 255;

bool door_key_pressed();
char door_read_key();
char door_wait_key_in(std::string_view set);
void door_flush_keys();
void door_set_hotkeys(std::string_view keys);
bool door_hotkey_hit();
char door_wait_hotkey();

}  // namespace door
