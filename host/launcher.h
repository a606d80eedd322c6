// The launcher every program's main() hands over to: it parses the common options, builds
// the virtual PC, attaches a front-end and an audio sink, runs the unit initialisations in
// link order and then the program's main sequence; halt unwinds back here and its code
// becomes the process exit code.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class Pc;

// What a program uses of the PC, so that --help can say which options change nothing for it.
enum ProgramUses : unsigned {
  USES_SOUND = 1,     // --audio, --sb, --blaster
  USES_EMS = 2,       // --ems
  USES_KEYBOARD = 4,  // --keys
  USES_MOUSE = 8,     // --mouse
  USES_SERIAL = 16,   // --fossil
  USES_EVERYTHING = 31,
};

struct ProgramInfo {
  const char* name;                    // "scroller"
  const char* summary;                 // one line for --help
  std::vector<void (*)()> unit_inits;  // run in this order before main
  void (*main)();                      // returning from it ends the program with exit code 0
  unsigned uses = USES_EVERYTHING;
  // Files the program reads from its DOS current directory ("cp-quern.s3m"): without --dir
  // they are looked for beside the executable too, and a missing one is named on stderr.
  std::vector<std::string> release_files;
  // The program's keys for the window's title and the terminal's last line; it may look at
  // the machine (scroller tells the rows shown). The launcher adds ", with sound" for a
  // program with sound whose card is heard.
  std::function<std::string(Pc&)> keys_hint;
};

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
