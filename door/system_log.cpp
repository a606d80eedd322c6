// The system log; see system_log.h.
#include "door/system_log.h"

#include "door/door_state.h"
#include "door/lang.h"
#include "door/text_utils.h"
#include "platform/runtime/dos_calls.h"

namespace door {

namespace {
constexpr std::uint8_t OPEN_WRITE_DENY_NONE = 0x41;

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
  std::uint16_t e = dos_open(name, OPEN_WRITE_DENY_NONE, handle);
  if (e == 0) {
    std::uint32_t at = 0;
    e = dos_seek(handle, 0, DosSeek::end, at);
    if (e != 0) (void)dos_close(handle);  // and try creating it instead
  }
  if (e != 0) e = dos_create(name, handle);
  if (e != 0) return e;
  std::string line = log_line(text) + "\r\n";
  std::uint32_t done = 0;
  e = dos_write_host(handle, line.data(), static_cast<std::uint32_t>(line.size()), done);
  std::uint16_t c = dos_close(handle);
  return e != 0 ? e : c;
}

}  // namespace door
