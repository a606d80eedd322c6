// doorstory's program entry: the launcher builds the PC, runs the units in link order (the
// run time and screen driver, the door library's utilities and its start, the packed-data
// check) and then the story.
#include "door/door_init.h"
#include "door/text_utils.h"
#include "doorstory/story.h"
#include "host/launcher.h"
#include "platform/runtime/crt.h"

int main(int argc, char** argv) {
  ProgramInfo program{
      "doorstory",
      "a short story on three pages, swept on in colour, and a picture of the mill; "
      "with the door's command line after -- (/D<drop folder> /P<port>|/L ...) it "
      "tells it to a caller",
      {crt_init, door::text_utils_init, door::door_init, doorstory::doorstory_init},
      doorstory::doorstory_main,
      USES_SERIAL | USES_KEYBOARD};
  program.keys_hint = [](Pc&) -> std::string {
    return "the story runs by itself to its end; as a door, the sysop keys work (F1-F10, Alt)";
  };
  return launcher_main(argc, argv, program);
}
