// The PC doorstory's picture harnesses load on: a sim machine whose program file and current
// folder are in the harness's scratch folder. A run-time error ends the program and may leave
// its read buffer on the heap, as it would in DOS, so the machine is built anew after one.
#pragma once

#include <functional>
#include <optional>

#include "fuzz/harness.h"
#include "platform/pc.h"
#include "platform/services/dos.h"

class FuzzDoorstoryPc {
 public:
  static constexpr const char* PROGRAM = "DOORSTOR.EXE";

  // Runs `body` as the program; false when it ended in a run-time error.
  bool run(const std::function<void()>& body) {
    if (!pc_) pc_.emplace();
    try {
      body();
      return true;
    } catch (const ProgramExit&) {
      pc_.reset();
      return false;
    }
  }

 private:
  struct Booted {
    Booted() : pc(config()), scope(pc.machine) {}
    static MachineConfig config() {
      MachineConfig c;
      c.dos_dir = fuzz_scratch_folder().string();
      c.program_name = PROGRAM;
      c.program_host_path = (fuzz_scratch_folder() / PROGRAM).string();
      return c;
    }
    Pc pc;
    MachineScope scope;
  };
  std::optional<Booted> pc_;
};
