// Running a host program for DOS's load-and-execute: the PC stands still while it runs. A
// front-end that owns the person's terminal installs a runner that hands the terminal over
// and takes it back; the plain one shares the launcher's standard streams.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Exit status as DOS reports it after function 4Dh: AH the way it ended, AL the code.
struct HostProgramResult {
  bool started = false;
  int error = 0;         // errno when it could not start
  std::uint8_t how = 0;  // 0 ended normally, 1 stopped by a signal (as by Ctrl-Break)
  std::uint8_t code = 0;
};

enum class ChildStdio { inherit, detached };  // detached: stdin from /dev/null, stdout to stderr

// Runs argv[0] with these arguments (no shell) in `dir` and waits for it.
HostProgramResult run_host_program(const std::vector<std::string>& argv,
                                   const std::filesystem::path& dir,
                                   ChildStdio stdio = ChildStdio::inherit);

using HostProgramRunner = std::function<HostProgramResult(const std::vector<std::string>& argv,
                                                          const std::filesystem::path& dir)>;
