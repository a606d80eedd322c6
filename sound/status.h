// The result of every sound operation.
#pragma once

#include <cstdint>

using Status = std::uint16_t;  // 0 = success; EMS driver status in the high byte
