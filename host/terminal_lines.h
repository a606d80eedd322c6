// The lines the terminal front-end writes in words: the one that stands in for the picture
// on a terminal too small for it, and the one below the last screen. Each fits the 80
// columns the picture needs, so it never wraps and pushes the last screen up.
#pragma once

#include <string>

#include "host/front_end.h"

constexpr int TERMINAL_LINE_COLUMNS = 80;

// "scroller: this terminal is 60x20; the screen needs 80x25, please enlarge it."
std::string terminal_too_small_line(const std::string& program, int columns, int rows);
// Below the last screen: the program's hint, and with `waiting` that a key or a click leaves;
// the keys are left out where the whole would not fit, and a hint alone that does not fit
// is not written (an empty line).
std::string terminal_closing_line(const ProgramHint& hint, bool waiting);
