// The launcher every program's main() hands over to: it parses the common options, builds
// the virtual PC, attaches a front-end and an audio sink, runs the unit initialisations in
// link order and then the program's main sequence; halt unwinds back here and its code
// becomes the process exit code.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/program_info.h"

// Hooks for in-process runs (tests, benchmarks): called with the PC once it is built,
// and once the program has ended (before the PC goes away).
struct LaunchHooks {
  std::function<void(Pc&)> on_start;
  std::function<void(Pc&, int exit_code)> on_exit;
};

int launcher_main(int argc, char** argv, const ProgramInfo& program, const LaunchHooks& hooks = {});
// The same with the options as a list (without the program name), for in-process runs.
int launch(const ProgramInfo& program, const std::vector<std::string>& options,
           const LaunchHooks& hooks = {});
