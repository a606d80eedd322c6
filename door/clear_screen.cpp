// The clear screen and the node messages; see clear_screen.h.
#include "door/clear_screen.h"

#include <string>
#include <vector>

#include "door/comm.h"
#include "door/door_files.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "door/key_wait.h"
#include "door/lang.h"
#include "door/terminal.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/runtime.h"

namespace door {

namespace {
constexpr char AVT = 0x16;                   // ^V leads every AVATAR command
constexpr char FORM_FEED = 0x0C;             // clears an AVATAR screen and a plain one
constexpr std::uint8_t CLEAR_ATTR = 0x03;    // cyan on black, what both sides show after a clear
constexpr std::uint8_t CLEAR_WANTED = 0x02;  // drop-file attribute bit 1
constexpr std::size_t NODE_FILE_MAX = 0x10000;
constexpr char WAIT_FOR_ENTER = 0x01;  // in a node message: wait for Enter here
constexpr std::uint16_t PRESS_ENTER_TEXT = 258;

bool showing_node_messages = false;

bool caller_sees_sequences() {
  return state.door_active && !state.remote_off;
}

bool caller_has_colour() {
  return state.ansi || state.avatar;
}
}  // namespace

void door_clear_screen() {
  if (!caller_sees_sequences()) {
    crt_clear_screen();
    return;
  }
  // What the output channel holds of a colour code is text: the ":" below must not end it.
  door_output_flush();
  if ((caller_has_colour() && (exitinfo.attribute & CLEAR_WANTED) != 0) || state.clear_always) {
    write_stdout(":\b \b");
    crt_set_text_attr(CLEAR_ATTR);
    door_set_sent_attr(CLEAR_ATTR);
    crt_clear_screen();
    if (state.avatar)
      fossil_send_string(std::string{AVT, 0x01, CLEAR_ATTR, FORM_FEED});
    else if (state.ansi)
      fossil_send_string("\x1b[0;36m\x1b[2J\x1b[H");
    else
      fossil_send_string(std::string{FORM_FEED});  // a plain terminal knows no colour codes
  }
  show_node_messages();
}

void show_node_messages() {
  // The clear screen at the end comes back here; a node file that cannot be deleted would
  // then be shown again and again, so one clear screen shows it at most once.
  if (!config.node_messages_on || showing_node_messages) return;
  std::string name = (state.node_dir.empty() ? state.system_path : add_backslash(state.node_dir)) +
                     "NODE" + num_to_str(state.node) + ".RA";
  std::vector<std::uint8_t> bytes;
  if (read_file(name, OPEN_READ_DENY_WRITE, NODE_FILE_MAX, bytes) != 0) return;
  showing_node_messages = true;
  bool waited_last = false;  // the file's own last character was a wait for Enter
  for (const std::string& line : text_lines(bytes)) {
    std::string run;
    for (char c : line) {
      if (c == WAIT_FOR_ENTER) {
        write_stdout(run);
        run.clear();
        door_wait_key_in("\r");
      } else {
        run.push_back(c);
      }
    }
    write_stdout(run);
    write_stdout("\r\n");
    waited_last = !line.empty() && line.back() == WAIT_FOR_ENTER;
  }
  // The clear screen below would take the message away before it could be read.
  if (!waited_last) {
    write_stdout(lang_text(PRESS_ENTER_TEXT));
    door_wait_key_in("\r");
    write_stdout("\r\n");
  }
  (void)dos_delete(name);  // one that stays is shown once per clear screen, see above
  door_clear_screen();
  showing_node_messages = false;
}

void clear_screen_reset() {
  showing_node_messages = false;
}

}  // namespace door
