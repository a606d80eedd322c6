// The DOS calls the door library makes beyond the run time's file wrappers: date and time,
// drive and directory, the program's own name, memory resize and program execution. Each
// goes through interrupt 21h as a DOS program's would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

struct DosDate {
  std::uint16_t year;
  std::uint8_t month, day, weekday;  // weekday 0 = Sunday
};
struct DosTime {
  std::uint8_t hour, minute, second, hundredths;
};

DosDate dos_get_date();  // 2Ah
DosTime dos_get_time();  // 2Ch
// "C:\DOORS\X" for the current drive and directory (19h and 47h); empty if DOS cannot say.
std::string dos_current_dir();
bool dos_change_dir(std::string_view path);  // 3Bh (and 0Eh for a drive letter)
std::string dos_program_path();  // the running program's full name, from its environment
// 4Bh 00h: load and run a program; false when it could not be started.
bool dos_exec(std::string_view program, std::string_view parameters);
// 4Ah on the program's own block: false when DOS refused.
bool dos_resize_program(std::uint16_t paragraphs);
std::uint16_t dos_program_segment();  // 62h: the program's prefix

}  // namespace door
