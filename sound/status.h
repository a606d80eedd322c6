// The result of every sound operation.
#pragma once

#include <cstdint>

namespace sound {

using Status = std::uint16_t;  // 0 = success; EMS driver status in the high byte

}  // namespace sound
