// The library's start and end: door_init with its exit handler, which hands the drop file
// back (through its row of the drop-file table) whatever ends the program, and door mode
// switched on with the standard channels going through the door.
#pragma once

namespace door {

void door_init();
void door_exit_handler();
// Door mode on: the standard output and input channels through the door, the ones in place
// kept for the exit handler to put back.
void door_mode_on();

}  // namespace door
