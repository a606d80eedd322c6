// The system log; see system_log.h.
#include "door/system_log.h"

#include "door/door_state.h"
#include "door/lang.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/dos_calls.h"

namespace door {

namespace {
constexpr std::uint8_t OPEN_WRITE_DENY_NONE = 0x41;
// Nodes share the log. Each appends under a lock of one byte far past any log's end, the
// nodes' agreed token, so that finding the end and writing there are one step to the others.
constexpr std::uint32_t APPEND_LOCK_OFFSET = 0x7FFFFFFF;
// How often a node asks for the token while another holds it (DOS itself retries each ask
// for a while): running out means a node holds it and has stopped.
constexpr int APPEND_LOCK_TRIES = 25;

std::uint16_t lock_for_append(std::uint16_t handle) {
  std::uint16_t e = 0;
  for (int tries = 0; tries < APPEND_LOCK_TRIES; ++tries) {
    e = dos_lock_range(handle, APPEND_LOCK_OFFSET, 1, true);
    if (e != DOS_LOCK_VIOLATION) return e;
    crt_delay(10);
  }
  return e;
}

// A line goes in whole or not at all: what a full disk let through of it is cut off again, so
// the next line is never glued to a torn one.
std::uint16_t append_whole(std::uint16_t handle, const std::string& line) {
  std::uint32_t end = 0;
  if (std::uint16_t e = dos_seek(handle, 0, DosSeek::end, end); e != 0) return e;
  std::uint32_t done = 0;
  std::uint16_t e =
      dos_write_host(handle, line.data(), static_cast<std::uint32_t>(line.size()), done);
  if (e == 0 && done == line.size()) return 0;
  std::uint32_t at = 0;
  std::uint16_t none = 0;
  if (dos_seek(handle, static_cast<std::int32_t>(end), DosSeek::start, at) == 0)
    (void)dos_write(handle, DOS_TRANSFER_AREA, 0, none);  // a write of nothing truncates
  return e != 0 ? e : DOS_WRITE_FAULT;
}

std::string visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<std::uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      out.push_back('^');
      out.push_back(b == 0x7F ? '?' : static_cast<char>(b + 0x40));
    } else {
      out.push_back(c);
    }
  }
  return out;
}
}  // namespace

std::string log_file_name() {
  std::string name = upcase_str(state.log_file);
  if (std::size_t at = name.find("*N"); at != std::string::npos)
    name.replace(at, 2, num_to_str(state.node));
  return name;
}

std::string log_line(std::string_view text) {
  std::string line = "> ";
  if (!config.short_log) line += format_date(date_string(), 4).substr(0, 6) + " ";
  line += time_string(true, false) + " ";
  if (!config.short_log)
    line += "RA" + pad_left(num_to_str(state.node), 2, '0') + " ";
  else
    line += " ";
  return line + visible(text);
}

std::uint16_t log_write(std::string_view text) {
  std::string name = log_file_name();
  if (name.empty()) return DOS_FILE_NOT_FOUND;
  std::uint16_t handle = 0;
  // The first line of a new log may be many nodes' at once: the file is made where none is,
  // never emptied by a node that came a moment later.
  std::uint16_t e = dos_open_or_create(name, OPEN_WRITE_DENY_NONE, handle);
  if (e != 0) return e;
  e = lock_for_append(handle);
  if (e == 0) {
    e = append_whole(handle, log_line(text) + "\r\n");
    (void)dos_lock_range(handle, APPEND_LOCK_OFFSET, 1, false);
  }
  std::uint16_t c = dos_close(handle);
  return e != 0 ? e : c;
}

}  // namespace door
