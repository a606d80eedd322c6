// Door mode switched on by hand for the tests of single operations: a remote caller on FOSSIL
// port 0 with the given terminal, the bar off, output through the door channel.
#pragma once

#include "door/comm.h"
#include "door/door_init.h"
#include "door/door_state.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"

enum class Terminal { plain, ansi, avatar };

inline void enter_door_mode(Terminal t, bool local = false) {
  using namespace door;
  fossil_set_port(0);
  state.comm_port = 1;
  state.local_mode = local;
  state.ansi = t == Terminal::ansi;
  state.avatar = t == Terminal::avatar;
  exitinfo.status_page = STATUS_OFF;
  exitinfo.minutes_left = 60;
  exitinfo.screen_length = 24;
  state.exitinfo_read = false;
  door_mode_on();
}
