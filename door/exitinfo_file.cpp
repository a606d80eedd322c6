// EXITINFO.BBS's row; see exitinfo_file.h.
#include "door/exitinfo_file.h"

#include <vector>

#include "door/door_files.h"
#include "door/door_halt.h"
#include "door/door_state.h"
#include "door/text_utils.h"
#include "platform/runtime/runtime.h"

namespace door {

namespace {
constexpr char SMALL_SQUARE = static_cast<char>(254);
}

DropFileResult exitinfo_drop_file(std::span<const std::uint8_t> bytes, std::string_view) {
  DropFile d;
  exitinfo_decode(bytes, d.record);
  if (d.record.minutes_left == 0) d.record.minutes_left = 1;
  return {d, {}};
}

void door_read_exitinfo() {
  std::vector<std::uint8_t> bytes;
  if (read_file(state.exitinfo_path, OPEN_READ_DENY_WRITE, EXITINFO_SIZE, bytes) != 0) {
    writeln_stdout(std::string(1, SMALL_SQUARE) + " Error opening EXITINFO.BBS! (READ)");
    door_halt();
  }
  exitinfo_decode(bytes, exitinfo);
  if (exitinfo.minutes_left == 0) exitinfo.minutes_left = 1;
  state.ansi = (exitinfo.attribute & EXITINFO_ANSI) != 0;
  state.avatar = (exitinfo.attribute2 & EXITINFO_AVATAR) != 0;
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

}  // namespace door
