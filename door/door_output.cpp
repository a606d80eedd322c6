// The door output channel; see door_output.h.
#include "door/door_output.h"

#include <string>

#include "door/comm.h"
#include "door/door_state.h"
#include "door/local_screen.h"
#include "door/terminal.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"

namespace door {

namespace {
// Inline colour code parsing across writes: "`", "A" or "a", digits, ":".
struct CodeParser {
  std::string held;  // the part of a possible code seen so far
};
CodeParser parser;

void emit(std::string_view text) {
  if (text.empty()) return;
  local_screen_write(text);
  fossil_send_string(text);
}

void apply_code_attribute(std::uint8_t attr) {
  crt_set_text_attr(attr);
  if (state.door_active && !state.remote_off && (state.ansi || state.avatar)) door_send_colour();
}
}  // namespace

void door_output(std::string_view text) {
  std::string run;
  for (char c : text) {
    std::string& held = parser.held;
    if (held.empty()) {
      if (c == '`') {
        emit(run);
        run.clear();
        held.push_back(c);
      } else {
        run.push_back(c);
      }
      continue;
    }
    held.push_back(c);
    bool ok = true;
    if (held.size() == 2) {
      ok = c == 'A' || c == 'a';
    } else if (c == ':') {
      if (held.size() == 3) {
        ok = false;
      } else {
        int v = text_to_int(std::string_view(held).substr(2, held.size() - 3));
        if (v <= 255) {
          held.clear();
          apply_code_attribute(static_cast<std::uint8_t>(v));
          continue;
        }
        ok = false;
      }
    } else {
      ok = c >= '0' && c <= '9' && held.size() <= 5;
    }
    if (!ok) {
      // Not a code after all: what was held is ordinary text. A new grave accent may start one.
      bool restart = c == '`';
      if (restart) held.pop_back();
      emit(held);
      held.clear();
      if (restart) held.push_back('`');
    }
  }
  emit(run);
}

void door_output_flush() {
  // Once the door waits for a key or ends, no write can finish the code: it is text.
  emit(parser.held);
  parser.held.clear();
}

void door_output_plain(std::string_view text) {
  emit(text);
}

void door_output_reset() {
  parser.held.clear();
  local_screen_reset();
}

void door_hang_up() {
  door_output_flush();
  fossil_hang_up();
}

}  // namespace door
