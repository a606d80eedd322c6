// What DOS hands a program it starts: the program segment prefix (PSP) with the environment
// block's segment, and after the environment strings the full name of the program file. The
// program file is the host executable the PC runs for, so a program that opens its own name
// reads itself, data appended to it included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Machine;

constexpr std::uint16_t PSP_SEGMENT = 0x0100;
constexpr std::uint16_t ENVIRONMENT_SEGMENT = 0x0110;
constexpr std::uint16_t ENVIRONMENT_BYTES = 0x0F00;  // up to the heap's first segment
constexpr std::uint16_t PSP_ENVIRONMENT = 0x2C;      // the environment's segment (a word)
constexpr std::uint16_t PSP_COMMAND_TAIL = 0x80;     // length, text, CR
constexpr std::size_t PSP_COMMAND_TAIL_MAX = 126;

// Builds the PSP and the environment block from the machine's configuration.
void install_program_block(Machine& m);
// The DOS name the program file goes by ("C:\DOORSTOR.EXE"); empty when the machine runs for
// no host executable.
std::string program_dos_name(const Machine& m);
// The host file behind a DOS name when it is the program's own name; else empty.
std::string program_host_file(const Machine& m, std::string_view dos_name);

// For programs: the full name of the running program as DOS passed it (PSP -> environment ->
// the name after the strings), through interrupt 21h function 62h.
std::string dos_program_path();
