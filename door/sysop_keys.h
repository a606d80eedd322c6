// The sysop's keys on the local keyboard in door mode, one handler per key in the table of
// extended scan codes, and the Alt-F1 to Alt-F10 commands.
#pragma once

#include <cstdint>

namespace door {

void install_sysop_keys();  // empties the table, then puts the library's own handlers in
void run_alt_function_key(int n);

// The handlers, for programs that want to call or replace one.
void sysop_quit();
void sysop_paging_options();
void sysop_security();
void sysop_line_noise();
void sysop_hang_up();
void sysop_lockout();
void sysop_toggle_next();
void sysop_give_minute();
void sysop_take_minute();

}  // namespace door
