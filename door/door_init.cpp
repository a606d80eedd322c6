// Start-up, drop file and shutdown; see door_init.h.
#include "door/door_init.h"

#include <vector>

#include "door/comm.h"
#include "door/door_files.h"
#include "door/door_state.h"
#include "door/dos_calls.h"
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
constexpr char SMALL_SQUARE = static_cast<char>(254);

void empty_writer() {}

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
  lang_close();
  door_output_reset();
  state.previous_exit_handler = exit_proc;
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
  state.drop_kinds[0] = {empty_writer, "RA v2.00"};
  state.output_hook = nullptr;
  state.swap_exec_hook = nullptr;
  state.comm_port = 0;
  state.node = 1;
}

void door_halt() {
  halt(0);
}

void door_read_exitinfo() {
  std::vector<std::uint8_t> bytes;
  if (read_file(state.exitinfo_path, OPEN_READ_DENY_WRITE, EXITINFO_SIZE, bytes) != 0) {
    writeln_stdout(std::string(1, SMALL_SQUARE) + " Error opening EXITINFO.BBS! (READ)");
    door_halt();
  }
  exitinfo_decode(bytes, exitinfo);
  if (exitinfo.minutes_left == 0) exitinfo.minutes_left = 1;
  state.ansi = (exitinfo.attribute & 0x08) != 0;
  state.avatar = (exitinfo.attribute2 & 0x02) != 0;
  state.exitinfo_read = true;
}

void door_write_exitinfo() {
  if (!state.exitinfo_read) {
    // Nothing was read, so there is nothing to hand back. Inside the exit handler this ends
    // the handler's own steps; the handlers installed before it still run.
    halt(0);
  }
  exitinfo.record_time = time_string(false, false);
  std::array<std::uint8_t, EXITINFO_SIZE> bytes = exitinfo_encode(exitinfo);
  // An existing file only: the host made it, and a missing one means the host is not there.
  if (write_at(state.exitinfo_path, OPEN_READ_WRITE_DENY_ALL, 0, bytes) != 0) {
    writeln_stdout("Error while opening: " + state.exitinfo_path + " (Write)");
    writeln_stdout("Please check this out and run again.");
    write_stdout("\a\a\a");
    halt(0);
  }
  exitinfo.image = bytes;
}

void door_update_useron() {
  state.useron.name = cut(exitinfo.user_name, 35);
  state.useron.handle = cut(exitinfo.handle, 35);
  state.useron.location = cut(exitinfo.location, 25);
  std::array<std::uint8_t, USERON_SIZE> bytes = useron_encode(state.useron);
  write_at(state.system_path + "UserOn.BBS", OPEN_READ_WRITE_DENY_NONE,
           state.useron_index * USERON_SIZE, bytes);
}

void door_exit_handler() {
  exit_proc = state.previous_exit_handler;
  if (state.door_active) {
    door_output_flush();  // the standard output channel: a half code left at the end is text
    // The host gets the page the caller had, though the bar itself goes.
    std::uint8_t page = exitinfo.status_page;
    status_bar_show(STATUS_OFF);
    exitinfo.status_page = page;
    if (exit_code > 0 && !error_address.is_nil())
      log_write("Runtime error " + std::to_string(exit_code) + " at " + error_address_text() +
                " within door, back to the BBS.");
    if (carrier_present()) fossil_drain_output();  // door output is never held back
    if (!state.local_mode) fossil_deinit();
    lang_close();
    state.door_active = false;
    if (state.drop_kind <= 0)
      door_write_exitinfo();
    else if (static_cast<std::size_t>(state.drop_kind) < DROP_KIND_COUNT &&
             state.drop_kinds[static_cast<std::size_t>(state.drop_kind)].writer != nullptr)
      state.drop_kinds[static_cast<std::size_t>(state.drop_kind)].writer();
    output_channel = state.saved_output;
    input_channel = state.saved_input;
    remove_userdoes();
  }
  crt_no_sound();
  if (!state.start_dir.empty()) dos_change_dir(state.start_dir);
}

}  // namespace door
