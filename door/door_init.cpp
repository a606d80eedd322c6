// Start-up, door mode and shutdown; see door_init.h.
#include "door/door_init.h"

#include "door/clear_screen.h"
#include "door/comm.h"
#include "door/display_file.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "door/door_time.h"
#include "door/dos_calls.h"
#include "door/drop_files.h"
#include "door/key_input.h"
#include "door/key_wait.h"
#include "door/lang.h"
#include "door/node_files.h"
#include "door/status_bar.h"
#include "door/sysop_keys.h"
#include "door/system_log.h"
#include "door/terminal.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/runtime.h"

namespace door {

namespace {
// The channels and exit handler in place before the library's, put back at exit.
struct Saved {
  OutputChannel output = nullptr;
  InputChannel input = nullptr;
  ExitProc exit_handler = nullptr;
};
Saved saved;

std::string error_address_text() {
  auto hex4 = [](std::uint16_t v) {
    return byte_to_hex(static_cast<std::uint8_t>(v >> 8)) +
           byte_to_hex(static_cast<std::uint8_t>(v));
  };
  return hex4(error_address.segment) + ":" + hex4(error_address.offset);
}
}  // namespace

void door_init() {
  door_state_reset();
  // Each unit's own state, as a program before this one may have left it.
  fossil_set_port(NO_PORT);
  time_watch_reset();
  key_input_reset();
  door_set_sent_attr(0);
  clear_screen_reset();
  display_file_reset();
  useron_reset();
  set_drop_kind(DropKind::exitinfo_bbs);
  lang_close();
  door_output_reset();
  saved = Saved{};
  saved.exit_handler = exit_proc;
  exit_proc = door_exit_handler;
  std::string program = dos_program_path();
  std::size_t slash = program.rfind('\\');
  state.program_dir = slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
  state.start_dir = cut(dos_current_dir(), 80);
  state.start_dir_slash = cut(add_backslash(state.start_dir), 80);
  install_sysop_keys();
  state.sysop_keys_on = true;
  state.inactivity_on = true;
  state.time_frozen = false;
  state.output_hook = nullptr;
  state.swap_exec_hook = nullptr;
  state.comm_port = 0;
  state.node = 1;
}

void door_mode_on() {
  saved.output = output_channel;
  saved.input = input_channel;
  output_channel = door_output;
  input_channel = door_read_key;
  state.door_active = true;
  log_write(exitinfo.user_name + " entered the door.");
}

void door_exit_handler() {
  exit_proc = saved.exit_handler;
  if (state.door_active) {
    door_output_flush();  // the standard output channel: a half code left at the end is text
    // The host's next screen must not come up in the door's last colour.
    if (carrier_present()) door_reset_caller_colour();
    // The host gets the page the caller had, though the bar itself goes.
    std::uint8_t page = exitinfo.status_page;
    status_bar_show(STATUS_OFF);
    exitinfo.status_page = page;
    if (exit_code > 0 && !error_address.is_nil())
      log_write("Runtime error " + std::to_string(exit_code) + " at " + error_address_text() +
                " within door, back to the BBS.");
    log_write(exitinfo.user_name + " left the door.");
    // Door output is never held back, though a caller who stopped reading is not waited for.
    if (carrier_present()) fossil_drain_output_within(HANG_UP_DRAIN_MS);
    book_passed_minutes();  // a stretch without checks (a long send, a lost carrier) is paid
    if (!state.local_mode) fossil_deinit();
    lang_close();
    state.door_active = false;
    if (DropFileStep write_back = drop_format(drop_kind()).write_back) write_back();
    output_channel = saved.output;
    input_channel = saved.input;
    remove_userdoes();
  }
  crt_no_sound();
  if (!state.start_dir.empty()) dos_change_dir(state.start_dir);
}

}  // namespace door
