// The library-wide records; see door_state.h.
#include "door/door_state.h"

namespace door {

// Defines the library's shared records, puts them back to their start values and packs colour
// pairs into attribute bytes.
DoorState state;
DoorConfig config;
ExitInfoRecord exitinfo;

void door_state_reset() {
  state = DoorState{};
  config = DoorConfig{};
  exitinfo = ExitInfoRecord{};
}

std::uint8_t status_attr() {
  return static_cast<std::uint8_t>(((config.status_bg & 7) << 4) | (config.status_fg & 15));
}

// Background 4 with foreground 15 gives CFh.
std::uint8_t chat_attr() {
  return static_cast<std::uint8_t>((((config.chat_bg & 7) << 4) | (config.chat_fg & 15)) | 0x80);
}

}  // namespace door
