// The terminal front-end's lines in words; see terminal_lines.h.
#include "host/terminal_lines.h"

namespace {
// Takes 30 columns, 32 with the "; " before it, so a hint of up to 48 keeps its keys.
constexpr const char* WAITING = "ended, a key or a click leaves";

// Exactly 80 columns still fit.
bool fits(const std::string& line) {
  return line.size() <= static_cast<std::size_t>(TERMINAL_LINE_COLUMNS);
}
}  // namespace

std::string terminal_too_small_line(const std::string& program, int columns, int rows) {
  return program + ": this terminal is " + std::to_string(columns) + "x" + std::to_string(rows) +
         "; the screen needs 80x25, please enlarge it.";
}

std::string terminal_closing_line(const ProgramHint& hint, bool waiting) {
  const std::string line = hint.line();
  if (!waiting) return fits(line) ? line : std::string();
  std::string whole = line + "; " + WAITING;
  if (fits(whole)) return whole;
  // The name replaces the whole hint here, so the notice about leaving survives when the keys must
  // go.
  return hint.name + ": " + WAITING;
}
