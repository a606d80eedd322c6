// The port writes of a trace, without times or reads: what port-programming tests compare.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

struct Written {
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const Written&) const = default;
};

inline std::vector<Written> writes_of(const std::vector<PortAccess>& trace) {
  std::vector<Written> out;
  for (const PortAccess& a : trace)
    if (a.write) out.push_back({a.port, a.value});
  return out;
}
