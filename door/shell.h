// The sysop's way out of the door while the caller stays on line: a command interpreter
// (Alt-J) or a configured command (Alt-F1 to Alt-F10), with the door's "*" macros expanded,
// the drop file handed over and read back, and the caller's minutes stopped meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/far_ptr.h"

namespace door {

struct ExpandedCommand {
  std::string program;
  std::string parameters;
  bool keep_port = false;  // *H
  bool use_swap = false;   // *M
  bool keep_chat = true;   // cleared by *#
  bool refused = false;    // the caller's own text would have reached what runs
  std::string refusal;     // why, for the log
};

// Macro expansion and the split into program and parameters. Text that comes from the
// caller (the name of *F and *L) is quoted for the interpreter that will parse it and for the
// place in the line the sysop put it (bare or inside quotes), and never makes up the program's
// name, a shell's options or the command text a shell runs: where it would, the command is
// refused.
ExpandedCommand expand_command(std::string_view command);
// The plain expansion, for reading: every macro replaced, nothing quoted.
std::string expand_macros(std::string_view command);
// A caller's text made safe for an interpreter's command line (POSIX sh, or DOS style).
std::string quote_for_interpreter(std::string_view text, std::string_view interpreter);
bool is_command_interpreter(std::string_view program);
bool is_dos_interpreter(std::string_view program);  // COMMAND.COM and its kind

void door_shell(std::string_view command);
void sysop_shell();  // the Alt-J handler
void resize_program_memory(FarPtr top);

}  // namespace door
