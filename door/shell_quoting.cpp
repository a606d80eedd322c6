// The caller's text in a POSIX shell's command line; see shell_quoting.h.
#include "door/shell_quoting.h"

#include <vector>

#include "door/text_utils.h"

namespace door {

void ShellPlaceTracker::feed(std::string_view sysop_text) {
  for (char c : sysop_text) {
    if (state_ == State::unknown) return;
    const char before = last_;
    last_ = c;
    if (escaped_) {
      escaped_ = false;
      continue;
    }
    switch (state_) {
      case State::bare:
        if (c == '\\')
          escaped_ = true;
        else if (c == '\'')
          state_ = before == '$' ? State::unknown : State::single;
        else if (c == '"')
          state_ = before == '$' ? State::unknown : State::dbl;
        else if (c == '`' || (c == '(' && before == '$') || (c == '<' && before == '<'))
          state_ = State::unknown;
        break;
      case State::single:
        if (c == '\'') state_ = State::bare;
        break;
      case State::dbl:
        if (c == '\\')
          escaped_ = true;
        else if (c == '"')
          state_ = State::bare;
        else if (c == '`' || (c == '(' && before == '$'))
          state_ = State::unknown;
        break;
      case State::unknown:
        break;
    }
  }
}

ShellPlace ShellPlaceTracker::place() const {
  if (escaped_) return ShellPlace::unknown;
  switch (state_) {
    case State::bare:
      return ShellPlace::bare;
    case State::single:
      return ShellPlace::single_quoted;
    case State::dbl:
      return ShellPlace::double_quoted;
    case State::unknown:
      break;
  }
  return ShellPlace::unknown;
}

std::optional<std::string> quote_for_place(std::string_view text, ShellPlace place) {
  std::string out;
  switch (place) {
    case ShellPlace::bare:
      // Inside single quotes a POSIX shell takes every byte as it is, newlines too; a quote
      // ends, is escaped and starts again.
      out = "'";
      for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
      return out + "'";
    case ShellPlace::single_quoted:
      // The sysop's quotes are open already: the same, without the outer pair.
      for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
      return out;
    case ShellPlace::double_quoted:
      // Inside double quotes only these four keep a meaning, and a backslash takes it away.
      for (char c : text) {
        if (c == '$' || c == '`' || c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
      }
      return out;
    case ShellPlace::unknown:
      break;
  }
  return std::nullopt;
}

namespace {
constexpr char CALLER_MARK = '\x01';
}  // namespace

bool caller_text_reaches_command_word(std::string_view marked_tail) {
  for (const std::string& w : split_command_line(marked_tail)) {
    const bool caller = w.find(CALLER_MARK) != std::string::npos;
    if (caller) return true;  // an option the shell reads, or its first operand
    // The first operand is what the shell runs: the command text after -c (-lc, -ec, ...),
    // else a script; the words after it are that text's or that script's own arguments.
    if (!w.empty() && w[0] != '-' && w[0] != '+') return false;
  }
  return false;
}

}  // namespace door
