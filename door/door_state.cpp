// The library-wide records; see door_state.h.
#include "door/door_state.h"

#include <algorithm>

namespace door {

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

std::uint8_t chat_attr() {
  return static_cast<std::uint8_t>((((config.chat_bg & 7) << 4) | (config.chat_fg & 15)) | 0x80);
}

std::array<std::uint8_t, USERON_SIZE> useron_encode(const UserOnRecord& r) {
  std::array<std::uint8_t, USERON_SIZE> out = r.image;
  // A shorter name leaves nothing of a longer one behind it.
  std::fill_n(out.begin(), 72, 0);
  std::fill_n(out.begin() + 75, 26, 0);
  std::fill_n(out.begin() + 103, 11, 0);
  put_pstring(out, 0, 35, r.name);
  put_pstring(out, 36, 35, r.handle);
  put_pstring(out, 75, 25, r.location);
  out[101] = r.status;
  put_pstring(out, 103, 10, r.status_text);
  return out;
}

}  // namespace door
