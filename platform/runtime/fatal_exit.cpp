// Fatal errors; see fatal_exit.h.
#include "platform/runtime/fatal_exit.h"

#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/runtime/runtime.h"

void fatal_exit(std::string_view line, int code) {
  Regs r;
  r.ax = 0x0003;  // set video mode 3
  machine().int86(0x10, r);
  writeln_stdout(line);
  halt(code);
}
