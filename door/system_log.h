// The system log: one line per event, appended, opened and closed for every line so that the
// other nodes' lines interleave whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

std::uint16_t log_write(std::string_view text);  // 0 = written, else the DOS error
// The line as it goes into the log, without its line end; text from outside (names, drop-file
// fields) may hold control characters, which are written as ^X so a line stays one line.
std::string log_line(std::string_view text);
std::string log_file_name();

}  // namespace door
