// Where a caller's text may stand in a command line a POSIX shell parses. The caller's name is
// quoted for the place the sysop's own text puts it: bare, inside the sysop's single quotes or
// inside double quotes. A place whose rules are not followed here (after a backslash, inside
// backquotes, $(...), $'...' or a here-document) gets nothing: the command is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace door {

enum class ShellPlace { bare, single_quoted, double_quoted, unknown };

// Follows the sysop's text of a shell command line, piece by piece.
class ShellPlaceTracker {
 public:
  void feed(std::string_view sysop_text);
  ShellPlace place() const;

 private:
  enum class State { bare, single, dbl, unknown };
  State state_ = State::bare;
  bool escaped_ = false;  // a backslash waits for the next character
  char last_ = ' ';       // the character before, for $' $" $( and <<
};

// The caller's text as it must be written at `place` to stay one literal piece; none for a
// place that cannot hold it.
std::optional<std::string> quote_for_place(std::string_view text, ShellPlace place);

// Whether caller text in a command interpreter's tail that DOS splits into words (no /C)
// could be read as options or as what the shell runs: the command text after -c (or -lc,
// -ec, ...) or the script. `marked_tail` is the tail with each caller piece shown as the byte
// 01h; true when one stands in an option word or in the first operand. Words after that are
// positional parameters, which no shell parses.
bool caller_text_reaches_command_word(std::string_view marked_tail);

}  // namespace door
