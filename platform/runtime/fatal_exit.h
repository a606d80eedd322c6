// The system's way to give up: a fatal error leaves the screen readable and says why.
#pragma once

#include <string_view>

// Sets 80x25 colour text mode, writes the line to standard output and ends the program with
// the code (through the exit chain).
[[noreturn]] void fatal_exit(std::string_view line, int code);
