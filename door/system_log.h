// The system log: one line per event, appended whole or not at all, opened and closed for every
// line and written under the nodes' append lock, so that lines of many nodes interleave whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// 0 = written; else the DOS error, DOS_WRITE_FAULT for a line the disk had no room for.
std::uint16_t log_write(std::string_view text);
// The line as it goes into the log, without its line end; text from outside (names, drop-file
// fields) may hold control characters, which are written as ^X so a line stays one line.
std::string log_line(std::string_view text);
std::string log_file_name();

}  // namespace door
