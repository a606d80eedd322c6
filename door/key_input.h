// Key input: the local keyboard and the caller's terminal merged into one stream of keys as
// the local keyboard gives them (a character, or 0 and a scan code). This unit keeps the two
// queues, the hot keys and pause keys, the caller's cursor and control keys as PC keys, and
// runs a sysop key; the poll that fills the queues while the time watch runs is key_wait.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace door {

constexpr std::size_t KEY_QUEUE_LIMIT = 250;
// Status polls the second byte of a caller's NUL-led key is waited for.
constexpr int SECOND_BYTE_POLLS = 255;

// Only this unit changes these.
struct KeyQueues {
  std::string local, remote;
  bool remote_second_half = false;  // the remote key taken last was a 0: its scan code is next
  bool last_key_local = false;
  std::string hot_keys, pause_keys;
};
const KeyQueues& key_queues();
void key_input_reset();

bool keys_waiting();
bool local_queue_full();
bool remote_queue_full();
void queue_local_key(std::string_view codes);
void queue_remote_key(std::string_view codes);
// The next key of the merged stream (a queue must hold one): the caller's scan code right
// after its 0, else the local keyboard's first.
char take_key();
void put_key_back(char k);  // in front of the queue the last key came from

// The caller's keys as a PC keyboard gives them: an ANSI cursor key's final byte after ESC [,
// and the control keys that stand for editing keys.
std::optional<std::uint8_t> ansi_cursor_scan(char final_byte);
std::optional<std::uint8_t> control_key_scan(std::uint8_t byte);

bool is_pause_key(char c);
// While the key that ends a pause is awaited no key pauses; the keys come back afterwards.
std::string suspend_pause_keys();
void resume_pause_keys(std::string keys);
void door_set_pause_keys(std::string_view keys);

void door_set_hotkeys(std::string_view keys);
void clear_hot_keys();

// Runs the handler of a sysop key with hot keys and further sysop keys held off meanwhile.
void run_sysop_key(std::uint8_t scan);

}  // namespace door
