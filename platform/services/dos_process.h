// The running program as DOS keeps it: its prefix (PSP) just below the heap, its environment
// block (the variables, then the program's own full name), the size of its memory block
// (function 4Ah), and load-and-execute (4Bh) of a host program with its exit code for 4Dh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_program.h"
#include "platform/regs.h"

class Machine;
class DosPaths;

constexpr std::uint16_t PSP_SEGMENT = 0x0FF0;  // 256 bytes, up to the heap's first segment
constexpr std::uint16_t ENVIRONMENT_SEGMENT = 0x0180;
constexpr std::uint16_t ENVIRONMENT_SIZE = 0x800;
constexpr std::uint16_t MEMORY_TOP_SEGMENT = 0xA000;   // conventional memory ends here
constexpr std::uint16_t PSP_ENVIRONMENT_FIELD = 0x2C;  // the environment's segment

class DosProcess {
 public:
  DosProcess(Machine& m, const DosPaths& paths);
  void resize(Regs& r);     // 4Ah
  void execute(Regs& r);    // 4Bh
  void exit_code(Regs& r);  // 4Dh
  std::optional<std::string> getenv(std::string_view name) const;
  void set_runner(HostProgramRunner runner) { runner_ = std::move(runner); }
  std::uint16_t block_paragraphs() const { return paragraphs_; }

 private:
  std::vector<std::string> command_line(const std::string& program, std::string_view tail) const;
  Machine& m_;
  const DosPaths& paths_;
  std::uint16_t paragraphs_;
  std::uint16_t last_exit_ = 0;  // AH how, AL code; read once
  HostProgramRunner runner_;
};

// Replaces how load-and-execute runs a host program (a front-end handing over its terminal).
void dos_set_program_runner(Machine& m, HostProgramRunner runner);
