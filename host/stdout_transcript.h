// A program's standard output as the host's terminal shows it after a run without a screen:
// CP437 as UTF-8, and the control codes acting as they did on the PC's console, so that what
// the program erased is not shown.
#pragma once

#include <string>
#include <string_view>

// Line by line: a backspace steps back over the line's last character and what follows
// overwrites it, CR LF (or a lone CR or LF) ends the line, bell and NUL do nothing. A line's
// trailing blanks are left off, and so is a last line that holds nothing visible.
std::string stdout_transcript_for_terminal(std::string_view dos_text);
