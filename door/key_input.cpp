// Key input; see key_input.h.
#include "door/key_input.h"

#include <array>

#include "door/comm.h"
#include "door/door_state.h"
#include "door/text_utils.h"

namespace door {

namespace {
// The caller's ANSI cursor keys: the final byte after ESC [ and the scan code it stands for.
struct CursorKey {
  char final_byte;
  std::uint8_t scan;
};
constexpr std::array<CursorKey, 6> ANSI_CURSOR_KEYS{
    {{'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'H', 71}, {'K', 79}}};

// Control keys a caller types for the editing keys a PC keyboard has.
struct ControlKey {
  std::uint8_t byte;
  std::uint8_t scan;
};
constexpr std::array<ControlKey, 7> CONTROL_KEYS{{{0x01, 115},   // Ctrl-A: Ctrl-cursor left
                                                  {0x03, 81},    // Ctrl-C: Page Down
                                                  {0x06, 116},   // Ctrl-F: Ctrl-cursor right
                                                  {0x07, 83},    // Ctrl-G: Delete
                                                  {0x12, 73},    // Ctrl-R: Page Up
                                                  {0x16, 82},    // Ctrl-V: Insert
                                                  {0x7F, 83}}};  // DEL: Delete

KeyQueues queues;
}  // namespace

const KeyQueues& key_queues() {
  return queues;
}

void key_input_reset() {
  queues = KeyQueues{};
}

bool keys_waiting() {
  return !queues.local.empty() || !queues.remote.empty();
}

bool local_queue_full() {
  return queues.local.size() >= KEY_QUEUE_LIMIT;
}

bool remote_queue_full() {
  return queues.remote.size() >= KEY_QUEUE_LIMIT;
}

void queue_local_key(std::string_view codes) {
  queues.local += codes;
}

void queue_remote_key(std::string_view codes) {
  queues.remote += codes;
}

char take_key() {
  if ((queues.remote_second_half && !queues.remote.empty()) || queues.local.empty()) {
    char c = queues.remote.front();
    queues.remote.erase(0, 1);
    queues.remote_second_half = c == 0 && !queues.remote.empty();
    queues.last_key_local = false;
    return c;
  }
  char c = queues.local.front();
  queues.local.erase(0, 1);
  queues.last_key_local = true;
  return c;
}

void put_key_back(char k) {
  std::string& q = queues.last_key_local ? queues.local : queues.remote;
  q.insert(q.begin(), k);
}

std::optional<std::uint8_t> ansi_cursor_scan(char final_byte) {
  for (const CursorKey& k : ANSI_CURSOR_KEYS)
    if (k.final_byte == final_byte) return k.scan;
  return std::nullopt;
}

std::optional<std::uint8_t> control_key_scan(std::uint8_t byte) {
  for (const ControlKey& k : CONTROL_KEYS)
    if (k.byte == byte) return k.scan;
  return std::nullopt;
}

bool is_pause_key(char c) {
  return !queues.pause_keys.empty() && queues.pause_keys.find(c) != std::string::npos;
}

std::string suspend_pause_keys() {
  std::string kept = queues.pause_keys;
  queues.pause_keys.clear();
  return kept;
}

void resume_pause_keys(std::string keys) {
  queues.pause_keys = std::move(keys);
}

void door_set_pause_keys(std::string_view keys) {
  queues.pause_keys = cut(keys);
}

void door_set_hotkeys(std::string_view keys) {
  queues.hot_keys = cut(keys);
  if (!state.local_mode) fossil_drain_output();
}

void clear_hot_keys() {
  queues.hot_keys.clear();
}

void run_sysop_key(std::uint8_t scan) {
  SysopKeyHandler handler = state.sysop_key_table[scan];
  state.sysop_keys_on = false;
  std::string kept = queues.hot_keys;
  queues.hot_keys.clear();
  // The handler may end the program; the flags are put back on the way out either way.
  struct Restore {
    std::string kept;
    ~Restore() {
      queues.hot_keys = kept;
      state.sysop_keys_on = true;
    }
  } restore{kept};
  handler();
}

}  // namespace door
