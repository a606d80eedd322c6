// Key input; see key_input.h.
#include "door/key_input.h"

#include <array>

#include "door/comm.h"
#include "door/door_state.h"
#include "door/door_time.h"
#include "door/status_bar.h"
#include "door/terminal.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"

namespace door {

namespace {
constexpr char ESC = 0x1B;
constexpr int LONE_ESC_WAITS = 10;
constexpr unsigned LONE_ESC_WAIT_MS = 10;
constexpr std::uint8_t F1 = 59, F7 = 65, F8 = 66, F9 = 67, F10 = 68;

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

bool in_set(std::string_view set, char c) {
  return set.find(c) != std::string_view::npos;
}

// Swallows a pause key and waits for the key that ends the pause, which is dropped too.
bool pause_check(char c) {
  if (state.pause_keys.empty() || !in_set(state.pause_keys, c)) return false;
  std::string kept = state.pause_keys;
  state.pause_keys.clear();
  while (door_read_key() == 0) {
  }
  state.pause_keys = kept;
  return true;
}

// Up to `polls` status polls for the caller's next byte; -1 when none came.
int remote_byte_within_polls(int polls) {
  for (int i = 0; i < polls; ++i)
    if (fossil_char_ready()) return fossil_receive_char();
  return -1;
}

int remote_byte_within_waits() {
  for (int i = 0; i < LONE_ESC_WAITS; ++i) {
    if (fossil_char_ready()) return fossil_receive_char();
    crt_delay(LONE_ESC_WAIT_MS);
  }
  return -1;
}

// After ESC [ the terminal always sends one more byte: wait for it, watching the call.
std::uint8_t remote_byte_no_limit() {
  while (!fossil_char_ready()) {
    door_check();
    give_up_time_slice();
    crt_key_pressed();  // an idle poll: lets time pass while the caller's byte travels
  }
  return fossil_receive_char();
}

void queue_remote(std::uint8_t b) {
  std::string& q = state.remote_keys;
  if (b == 0) {
    int second = remote_byte_within_polls(SECOND_BYTE_POLLS);
    if (second >= 0) q += std::string{'\0', static_cast<char>(second)};
    return;
  }
  if (b == ESC) {
    int next = remote_byte_within_waits();
    if (next < 0) {
      q.push_back(ESC);
      return;
    }
    if (next != '[') {
      q += std::string{ESC, static_cast<char>(next)};
      return;
    }
    char final_byte = static_cast<char>(remote_byte_no_limit());
    for (const CursorKey& k : ANSI_CURSOR_KEYS)
      if (k.final_byte == final_byte) {
        q += std::string{'\0', static_cast<char>(k.scan)};
        return;
      }
    q += std::string{ESC, '[', final_byte};
    return;
  }
  for (const ControlKey& k : CONTROL_KEYS)
    if (k.byte == b) {
      q += std::string{'\0', static_cast<char>(k.scan)};
      return;
    }
  if (pause_check(static_cast<char>(b))) return;
  q.push_back(static_cast<char>(b));
}

void run_sysop_key(std::uint8_t scan) {
  SysopKeyHandler handler = state.sysop_key_table[scan];
  state.sysop_keys_on = false;
  std::string kept = state.hot_keys;
  state.hot_keys.clear();
  // The handler may end the program; the flags are put back on the way out either way.
  struct Restore {
    std::string kept;
    ~Restore() {
      state.hot_keys = kept;
      state.sysop_keys_on = true;
    }
  } restore{kept};
  handler();
}

void poll_local() {
  if (state.local_keys.size() >= KEY_QUEUE_LIMIT || !crt_key_pressed()) return;
  char c = crt_read_key();
  if (c != 0) {
    if (!pause_check(c)) state.local_keys.push_back(c);
    return;
  }
  auto s = static_cast<std::uint8_t>(crt_read_key());
  bool page_key = (s >= F1 && s <= F7) || s == F10;
  if (!page_key) {
    if (s < SYSOP_KEY_COUNT && state.sysop_key_table[s] != nullptr && state.sysop_keys_on) {
      run_sysop_key(s);
    } else if (s != F8 && s != F9) {
      state.local_keys += std::string{'\0', static_cast<char>(s)};
    }
  }
  if (s >= F1 && s <= F10 && !state.status_bar_frozen)
    status_bar_show(static_cast<std::uint8_t>(s - 48));
}
}  // namespace

bool door_key_pressed() {
  if (!state.door_active) return crt_key_pressed();
  door_output_flush();
  door_check();
  poll_local();
  if (!state.local_mode && state.remote_keys.size() < KEY_QUEUE_LIMIT && fossil_char_ready())
    queue_remote(fossil_receive_char());
  bool waiting = !state.local_keys.empty() || !state.remote_keys.empty();
  door_inactivity_step();
  return waiting;
}

char door_read_key() {
  if (!state.door_active) return crt_read_key();
  while (!door_key_pressed()) give_up_time_slice();
  if ((state.remote_second_half && !state.remote_keys.empty()) || state.local_keys.empty()) {
    char c = state.remote_keys.front();
    state.remote_keys.erase(0, 1);
    state.remote_second_half = c == 0 && !state.remote_keys.empty();
    state.last_key_local = false;
    return c;
  }
  char c = state.local_keys.front();
  state.local_keys.erase(0, 1);
  state.last_key_local = true;
  return c;
}

char door_wait_key_in(std::string_view set) {
  while (true) {
    char k = door_read_key();
    if (k == 0) door_read_key();
    if (in_set(set, k)) return k;
  }
}

void door_flush_keys() {
  while (door_key_pressed()) door_read_key();
}

void door_set_hotkeys(std::string_view keys) {
  state.hot_keys = cut(keys);
  if (!state.local_mode) fossil_drain_output();
}

bool door_hotkey_hit() {
  if (state.hot_keys.empty()) return door_key_pressed();
  if (state.hot_keys[0] == '\0') return true;
  if (!door_key_pressed()) return false;
  char k = door_read_key();
  if (k == 0) {
    door_read_key();
    return false;
  }
  if (!in_set(state.hot_keys, k)) return false;
  std::string& q = state.last_key_local ? state.local_keys : state.remote_keys;
  q.insert(q.begin(), k);
  return true;
}

char door_wait_hotkey() {
  while (!door_hotkey_hit()) {
  }
  char k = door_read_key();
  if (!state.local_mode) fossil_purge_output();
  state.hot_keys.clear();
  return k;
}

}  // namespace door
