// storyview's program entry: the launcher builds the PC and runs the units and the story.
#include "host/launcher.h"
#include "platform/runtime/crt.h"
#include "screenfx/screenfx.h"
#include "storyview/storyview.h"

int main(int argc, char** argv) {
  ProgramInfo program{"storyview",
                      "a colour story read with the mouse; both buttons quit",
                      {crt_init, screenfx::screenfx_init, storyview::storyview_init},
                      storyview::storyview_main,
                      USES_MOUSE | USES_KEYBOARD};
  program.keys_hint = [](Pc&) -> std::string {
    return "hold the pointer on the bottom row to read on, top row to go back, both buttons "
           "to leave";
  };
  return launcher_main(argc, argv, program);
}
