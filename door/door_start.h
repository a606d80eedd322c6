// The door start routine: the one call a door program makes with its command line to go into
// door mode for the caller its BBS host hands over, through a drop file of the table in
// drop_files.h (EXITINFO.BBS, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF).
//
//   /D<path>  the drop-file folder, or the drop file itself
//   /N<n>     node number (default 1, or DOOR32.SYS's or DORINFOn.DEF's)
//   /P<n>     COM port counted from 1; 0 is a local call (default 1)
//   /L        local call: the caller sits at this keyboard
//   /S<path>  the host's system folder (UserOn.BBS, PageStat.RA, LIMITS.RA; default: /D's)
//   /G<file>  the system log ("*N" stands for the node; default DOOR*N.LOG in /S)
//   /T<path>  the first folder searched for display files
//   /A<file>  the host's language file (default ENGLISH.RAL in /S when there)
//   /I<n>     minutes of caller silence before the call ends (default 5, 0 never)
//   /?        this list
// Options take "-" as well as "/", in any case, with the value joined or as the next word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace door {

constexpr int EXIT_BAD_COMMAND_LINE = 2;

struct DoorOptions {
  std::string drop_path;
  std::uint8_t node = 1;
  bool node_given = false;
  std::uint8_t comm_port = 1;
  bool local = false;
  std::string system_path, log_file, text_dir, language_file;
  std::uint16_t idle_minutes = 5;
  std::string paging_start, paging_end;  // "HH:MM" every day; empty: paging hours always open
  bool help = false;
};

// The options of a command line, or an error line naming the option.
struct DoorOptionsResult {
  std::optional<DoorOptions> options;
  std::string error;
};
DoorOptionsResult parse_door_options(std::string_view command_line);
const char* door_usage();

// Goes into door mode; a bad command line or a missing drop file ends the program with a
// message. The program's own hooks and texts may be set before or after.
void door_start(std::string_view command_line);
// The command tail in the program's prefix, as DOS handed it over: at most 126 characters
// (the launcher refuses a longer command line), with the blank before the words.
std::string door_command_line();

}  // namespace door
