// The intro program: the launcher builds the PC, runs the units' initialisations and then
// the main sequence.
#include "host/launcher.h"
#include "intro/intro.h"

int main(int argc, char** argv) {
  ProgramInfo program{"intro",
                      "a music intro: an S3M module through a Sound Blaster, with a screen show",
                      intro::intro_unit_inits(), intro::intro_main, USES_SOUND | USES_EMS};
  program.release_files = {intro::INTRO_MODULE_FILE};
  program.keys_hint = [](Pc&) -> std::string { return "the show runs by itself"; };
  return launcher_main(argc, argv, program);
}
