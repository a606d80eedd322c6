// Stand-in for the door library until it is merged: the local paths only.
#pragma once
#include <cstdint>
namespace door {
void door_delay(std::uint16_t ms);
}  // namespace door
