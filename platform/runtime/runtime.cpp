// Exit chain, halt, run-time errors and the standard output channel; see runtime.h.
#include "platform/runtime/runtime.h"

#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/unusable_file.h"

ExitProc exit_proc = nullptr;
int exit_code = 0;
OutputChannel output_channel = nullptr;
InputChannel input_channel = nullptr;
FarPtr error_address = NIL_PTR;

namespace {
bool error_pending = false;
int error_code = 0;
int ending_error = 0;  // the error halt reported, kept for the host

void run_exit_chain() {
  while (exit_proc != nullptr) {
    ExitProc p = exit_proc;
    exit_proc = nullptr;
    p();
  }
}
}  // namespace

void runtime_init(Machine& m, std::uint32_t heap_kib) {
  exit_proc = nullptr;
  exit_code = 0;
  output_channel = nullptr;
  input_channel = nullptr;
  error_address = NIL_PTR;
  error_pending = false;
  error_code = 0;
  ending_error = 0;
  clear_unusable_file();
  heap_init(heap_kib);
  m.set_close_handler([](int code) { halt(code); });
}

void halt(int code) {
  exit_code = code;
  run_exit_chain();
  heap_check_red_zones("at exit");
  if (error_pending) {
    error_pending = false;
    ending_error = error_code;
    writeln_stdout("Runtime error " + std::to_string(error_code) + ".");
  }
  // DOS ends the process with the code's low byte (AL), as it would for a real program; the
  // call does not come back. Only a machine with nothing on vector 21h gets past it.
  Regs r;
  r.ax = static_cast<std::uint16_t>(0x4C00 | static_cast<std::uint8_t>(exit_code));
  if (has_machine()) machine().int86(0x21, r);
  throw ProgramExit{exit_code & 0xFF};
}

int ending_run_error() {
  return ending_error;
}

void run_error_at(int code, FarPtr where) {
  error_pending = true;
  error_code = code;
  error_address = where;
  halt(code);
}

void run_error(int code) {
  // Native code has no segment:offset of its own; the caller's return address, folded into
  // 20 bits, names the place just as well for finding it again in this build.
#ifdef __EMSCRIPTEN__
  std::uintptr_t linear = 0;  // WebAssembly code has no addresses a program could see
#else
  auto linear = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
#endif
  FarPtr where = FarPtr::from_linear(static_cast<std::uint32_t>(linear & 0xFFFFF));
  if (where.is_nil()) where.offset = 1;
  run_error_at(code, where);
}

char read_stdin() {
  if (input_channel != nullptr) return input_channel();
  Regs r;
  r.ax = 0x0000;
  machine().int86(0x16, r);
  return static_cast<char>(r.al());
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
