// The door's one orderly end: exit code 0 through the exit chain, so the library's exit
// handler hands the drop file back. It sits below every unit that ends a call (the time
// watch, the sysop keys, the shell, the start routine), which is why it has a unit of its own.
#pragma once

namespace door {

[[noreturn]] void door_halt();

}  // namespace door
