// The test door: a small door program on the library, for the whole-program tests and for
// trying a door by hand. It greets the caller in colour, echoes every key as its codes
// ("key 113", "key 0,72"), shows the display file MENU on D, rewrites its UserOn.BBS entry 200
// times on U, ends with run-time error 2 on E and ends on Q.
#pragma once

#include "host/launcher.h"

ProgramInfo test_door_program();
