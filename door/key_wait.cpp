// The key poll and the waits; see key_wait.h.
#include "door/key_wait.h"

#include <string>

#include "door/comm.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "door/door_time.h"
#include "door/key_input.h"
#include "door/status_bar.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"

namespace door {

namespace {
constexpr char ESC = 0x1B;
constexpr int LONE_ESC_WAITS = 10;
constexpr unsigned LONE_ESC_WAIT_MS = 10;
constexpr std::uint8_t F1 = 59, F7 = 65, F8 = 66, F9 = 67, F10 = 68;
constexpr std::uint16_t TICK_MS = 55;

bool in_set(std::string_view set, char c) {
  return set.find(c) != std::string_view::npos;
}

// Swallows a pause key and waits for the key that ends the pause, which is dropped too.
bool pause_check(char c) {
  if (!is_pause_key(c)) return false;
  std::string kept = suspend_pause_keys();
  while (door_read_key() == 0) {
  }
  resume_pause_keys(std::move(kept));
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

std::string scan_key(std::uint8_t scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

void queue_remote(std::uint8_t b) {
  if (b == 0) {
    int second = remote_byte_within_polls(SECOND_BYTE_POLLS);
    if (second >= 0) queue_remote_key(scan_key(static_cast<std::uint8_t>(second)));
    return;
  }
  if (b == ESC) {
    int next = remote_byte_within_waits();
    if (next < 0) {
      queue_remote_key(std::string(1, ESC));
      return;
    }
    if (next != '[') {
      queue_remote_key(std::string{ESC, static_cast<char>(next)});
      return;
    }
    char final_byte = static_cast<char>(remote_byte_no_limit());
    if (auto scan = ansi_cursor_scan(final_byte))
      queue_remote_key(scan_key(*scan));
    else
      queue_remote_key(std::string{ESC, '[', final_byte});
    return;
  }
  if (auto scan = control_key_scan(b)) {
    queue_remote_key(scan_key(*scan));
    return;
  }
  if (pause_check(static_cast<char>(b))) return;
  queue_remote_key(std::string(1, static_cast<char>(b)));
}

void poll_local() {
  if (local_queue_full() || !crt_key_pressed()) return;
  char c = crt_read_key();
  if (c != 0) {
    if (!pause_check(c)) queue_local_key(std::string(1, c));
    return;
  }
  auto s = static_cast<std::uint8_t>(crt_read_key());
  bool page_key = (s >= F1 && s <= F7) || s == F10;
  if (!page_key) {
    if (s < SYSOP_KEY_COUNT && state.sysop_key_table[s] != nullptr && state.sysop_keys_on) {
      run_sysop_key(s);
    } else if (s != F8 && s != F9) {
      queue_local_key(scan_key(s));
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
  if (!state.local_mode && !remote_queue_full() && fossil_char_ready())
    queue_remote(fossil_receive_char());
  bool waiting = keys_waiting();
  if (waiting) door_reset_idle();  // the caller is not idle while a key waits
  door_inactivity_step();
  return waiting;
}

char door_read_key() {
  if (!state.door_active) return crt_read_key();
  while (!door_key_pressed()) give_up_time_slice();
  return take_key();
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

bool door_hotkey_hit() {
  const std::string& hot_keys = key_queues().hot_keys;
  if (hot_keys.empty()) return door_key_pressed();
  if (hot_keys[0] == '\0') return true;
  if (!door_key_pressed()) return false;
  char k = door_read_key();
  if (k == 0) {
    door_read_key();
    return false;
  }
  if (!in_set(key_queues().hot_keys, k)) return false;
  put_key_back(k);
  return true;
}

char door_wait_hotkey() {
  while (!door_hotkey_hit()) {
  }
  char k = door_read_key();
  if (!state.local_mode) fossil_purge_output();
  clear_hot_keys();
  return k;
}

void door_delay(std::uint16_t ms) {
  if (!state.door_active) {
    crt_delay(ms);
    return;
  }
  // Counting the ticks that pass instead of comparing with a target tick keeps a wait across
  // midnight (where the BIOS count starts again from 0) as short as any other.
  // In 32 bits: a 16-bit sum wraps for the longest waits, which would then not wait at all.
  std::uint32_t wanted = (std::uint32_t{ms} + 27) / TICK_MS;
  std::uint32_t passed = 0;
  std::int32_t last = bios_ticks();
  while (passed < wanted) {
    door_key_pressed();
    give_up_time_slice();
    std::int32_t now = bios_ticks();
    if (now > last)
      passed += static_cast<std::uint32_t>(now - last);
    else if (now < last)
      passed += 1;  // the midnight roll-over: a tick passed, the count began again
    last = now;
  }
}

}  // namespace door
