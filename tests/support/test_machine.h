// A sim-clock PC for in-process tests: built, made current, torn down with the test.
#pragma once

#include "platform/machine.h"
#include "platform/pc.h"

class TestMachine {
 public:
  explicit TestMachine(MachineConfig config = {}) : machine_(config), scope_(machine_) {
    build_pc(machine_);
  }
  Machine& operator*() { return machine_; }
  Machine* operator->() { return &machine_; }

 private:
  Machine machine_;
  MachineScope scope_;
};
