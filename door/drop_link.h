// The line a drop file hands over with its caller: a local call, a COM port or an open telnet
// socket, and the node. Each drop-file reader's mapping into the door's record gives one.
#pragma once

#include <cstdint>

namespace door {

struct DropLink {
  bool local = false;
  std::uint8_t comm_port = 0;  // counted from 1; 0 for a local call
  int socket = -1;             // the caller's telnet socket, when the host hands one over
  std::uint8_t node = 1;

  bool operator==(const DropLink&) const = default;
};

}  // namespace door
