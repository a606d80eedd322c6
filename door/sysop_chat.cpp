// Sysop chat; see sysop_chat.h.
#include "door/sysop_chat.h"

#include <string>

#include "door/door_output.h"
#include "door/door_state.h"
#include "door/door_time.h"
#include "door/key_input.h"
#include "door/key_wait.h"
#include "door/lang.h"
#include "door/status_bar.h"
#include "door/system_log.h"
#include "door/terminal.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"

namespace door {

namespace {
constexpr char ESC = 0x1B, BACKSPACE = '\b', ENTER = '\r', DEL = 0x7F;
// A line breaks before the last column, so that a backspace never has to climb a row.
constexpr int CHAT_LINE_MAX = 79;

// What the chat sets aside while it runs, put back however the chat ends (a lost carrier ends
// the program from inside it).
struct ChatScope {
  bool time_frozen = state.time_frozen;
  bool inactivity_on = state.inactivity_on;
  bool remote_off = state.remote_off;
  std::string pause_keys = suspend_pause_keys();
  std::uint8_t attr = crt_text_attr();
  ChatScope() {
    state.time_frozen = true;
    state.inactivity_on = false;
    state.remote_off = false;  // the caller must see the chat
  }
  ~ChatScope() {
    state.time_frozen = time_frozen;
    state.inactivity_on = inactivity_on;
    state.remote_off = remote_off;
    resume_pause_keys(pause_keys);
    door_reset_idle();
  }
};

// Only what a terminal shows as a character: a caller's control codes or escape sequences
// would act on the sysop's screen.
bool shown_as_typed(char c) {
  auto b = static_cast<std::uint8_t>(c);
  return b >= 0x20 && b != DEL;
}

void chat_lines() {
  int column = 0;
  int typist = -1;  // 1 the sysop, 0 the caller; the colour changes with the typist
  while (true) {
    char k = door_read_key();
    bool local = key_queues().last_key_local;
    if (k == 0) {
      door_read_key();  // an extended key: not part of a chat
      continue;
    }
    if (k == ESC && local) return;
    if (k != ENTER && k != BACKSPACE && !shown_as_typed(k)) continue;
    if (typist != static_cast<int>(local)) {
      door_text_colour(local ? CHAT_SYSOP_COLOUR : CHAT_CALLER_COLOUR);
      typist = static_cast<int>(local);
    }
    if (k == BACKSPACE) {
      if (column > 0) {
        door_output_plain("\b \b");
        --column;
      }
      continue;
    }
    if (k == ENTER || column >= CHAT_LINE_MAX) {
      door_output_plain("\r\n");
      column = 0;
      if (k == ENTER) continue;
    }
    door_output_plain(std::string(1, k));
    ++column;
  }
}
}  // namespace

void sysop_chat() {
  if (!state.door_active) return;
  ChatScope scope;
  log_write("Sysop chat started.");
  // The caller's wish is met as soon as the sysop answers it.
  exitinfo.wants_chat = false;
  if (!state.status_bar_frozen)
    status_bar_show(static_cast<std::uint8_t>(exitinfo.status_page + 10));
  write_stdout("\r\n\r\n" + lang_text(CHAT_START_TEXT) + "\r\n\r\n");
  chat_lines();
  door_text_colour(scope.attr & 0x0F);
  door_text_background((scope.attr >> 4) & 0x07);
  write_stdout("\r\n\r\n" + lang_text(CHAT_END_TEXT) + "\r\n");
  log_write("Sysop chat ended.");
}

}  // namespace door
