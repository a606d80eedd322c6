// What a program tells the launcher of itself: its name and summary, its units and main
// sequence, what it uses of the PC and the files it reads.
#pragma once

#include <functional>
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
