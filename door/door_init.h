// The library's start and end: door_init with its exit handler, reading and writing the drop
// file EXITINFO.BBS, this node's UserOn.BBS entry, and door_halt for every orderly end.
#pragma once

#include <cstdint>

namespace door {

void door_init();
void door_read_exitinfo();
void door_write_exitinfo();
void door_update_useron();
void door_exit_handler();
[[noreturn]] void door_halt();

}  // namespace door
