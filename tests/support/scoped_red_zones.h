// Red zones on or off for the PCs built while it lives, whatever the build and environment
// say: for tests of an exact heap or EMS layout, and for tests of the guards themselves.
#pragma once

#include "platform/runtime/red_zones.h"

class ScopedRedZones {
 public:
  explicit ScopedRedZones(bool on) { set_red_zones(on); }
  ~ScopedRedZones() { set_red_zones(std::nullopt); }
  ScopedRedZones(const ScopedRedZones&) = delete;
  ScopedRedZones& operator=(const ScopedRedZones&) = delete;
};
