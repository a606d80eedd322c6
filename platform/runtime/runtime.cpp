// Exit chain, halt, run-time errors and the standard output channel; see runtime.h.
#include "platform/runtime/runtime.h"

#include <string>

#include "platform/machine.h"
#include "platform/services/dos.h"

ExitProc exit_proc = nullptr;
int exit_code = 0;
OutputChannel output_channel = nullptr;

namespace {
bool error_pending = false;
int error_code = 0;

void run_exit_chain() {
  while (exit_proc != nullptr) {
    ExitProc p = exit_proc;
    exit_proc = nullptr;
    p();
  }
}
}  // namespace

void runtime_init() {
  exit_proc = nullptr;
  exit_code = 0;
  output_channel = nullptr;
  error_pending = false;
  error_code = 0;
}

void halt(int code) {
  exit_code = code;
  run_exit_chain();
  int reported = 0;
  if (error_pending) {
    error_pending = false;
    reported = error_code;
    writeln_stdout("Runtime error " + std::to_string(error_code) + ".");
  }
  throw ProgramExit{exit_code, reported};
}

void run_error(int code) {
  error_pending = true;
  error_code = code;
  halt(code);
}

void write_stdout(std::string_view text) {
  if (output_channel != nullptr) {
    output_channel(text);
    if (has_machine()) machine().note_stdout(text);
  } else {
    dos_write_console(text);
  }
}

void writeln_stdout(std::string_view text) {
  write_stdout(text);
  write_stdout("\r\n");
}
