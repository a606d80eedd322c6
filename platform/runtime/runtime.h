// The program's run time: the exit chain, halt, run-time errors and standard output.
// halt() runs the exit procedures, last installed first, and then asks DOS to end the
// process (function 4Ch), which unwinds to the launcher as ProgramExit.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/far_ptr.h"
#include "platform/services/dos.h"

class Machine;

// A unit installs its exit procedure by saving exit_proc and storing its own; when called,
// the procedure puts the saved one back first, so the chain runs last-installed first.
using ExitProc = void (*)();
extern ExitProc exit_proc;
extern int exit_code;

[[noreturn]] void halt(int code);
// Ends the program with a run-time error (2 file not found, 100 disk read error, ...).
[[noreturn]] void run_error(int code);
// The run-time error that ended the program (0: none), for the host to explain in its own
// words beside DOS's "Runtime error N.".
int ending_run_error();
// Clears the exit chain and the exit code, starts the heap with heap_kib and takes the
// machine's close requests (a closed window ends the program through halt).
void runtime_init(Machine& m, std::uint32_t heap_kib);

// Standard output: text goes to the current output channel. The default channel writes
// through DOS to the console; a program (the crt driver, a door) may replace it.
using OutputChannel = void (*)(std::string_view text);
extern OutputChannel output_channel;
void write_stdout(std::string_view text);
void writeln_stdout(std::string_view text);

// Standard input: one key at a time from the current input channel (none: the BIOS keyboard,
// extended keys as 0 and then the scan code). A door replaces it by its merged key stream.
using InputChannel = char (*)();
extern InputChannel input_channel;
char read_stdin();

// The address a run-time error was raised at, nil when the program did not end by one;
// run_error_at lets code that knows better name the address itself.
extern FarPtr error_address;
[[noreturn]] void run_error_at(int code, FarPtr where);
