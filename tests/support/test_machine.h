// A sim-clock PC for in-process tests: built, made current, torn down with the test.
#pragma once

#include "platform/machine.h"
#include "platform/pc.h"

class TestMachine {
 public:
  explicit TestMachine(MachineConfig config = {},
                       const std::optional<SbCard>& sound_card = SbCard{})
      : pc_(config, sound_card), scope_(pc_.machine) {}
  Machine& operator*() { return pc_.machine; }
  Machine* operator->() { return &pc_.machine; }
  Pc& pc() { return pc_; }

 private:
  Pc pc_;
  MachineScope scope_;
};
