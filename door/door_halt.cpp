// The door's orderly end; see door_halt.h.
#include "door/door_halt.h"

#include "platform/runtime/runtime.h"

namespace door {

void door_halt() {
  halt(0);
}

}  // namespace door
