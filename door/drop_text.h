// What the text drop files (one field a line: DOOR.SYS, DORINFOn.DEF) share: strict numbers,
// COM port names, the one error line a damaged file is refused with, and writing lines back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// Digits only (blanks around them allowed), at most max; false for anything else.
bool drop_number(std::string_view text, std::uint32_t max, std::uint32_t& out);
// The leading digits of a field the door only shows (0 when there are none, max when more).
std::uint32_t drop_count(std::string_view text, std::uint32_t max);
// "COM2", "com2:" or "COM0:" (a local call): the port counted from 1, or 0.
bool drop_com_port(std::string_view text, std::uint8_t& port);
// "DOOR.SYS line 19: minutes left expected"; line counted from 1.
std::string drop_line_error(std::string_view file, std::size_t line, std::string_view what);
// The lines joined with CR LF after each, as DOS hosts write them.
std::string drop_join_lines(const std::vector<std::string>& lines);

}  // namespace door
