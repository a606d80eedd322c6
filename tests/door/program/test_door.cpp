// The test door; see test_door.h.
#include "tests/door/program/test_door.h"

#include <string>

#include "door/clear_screen.h"
#include "door/display_file.h"
#include "door/door_init.h"
#include "door/door_start.h"
#include "door/door_state.h"
#include "door/key_input.h"
#include "door/key_wait.h"
#include "door/node_files.h"
#include "door/terminal.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"

namespace {
void test_door_main() {
  using namespace door;
  door_start(door_command_line());
  door_clear_screen();
  door_text_colour(14);
  door_text_background(1);
  write_stdout(" quern test door ");
  door_text_background(0);
  door_text_colour(7);
  door_goto_xy(1, 3);
  write_stdout("Hello, " + exitinfo.user_name + ". You have " + num_to_str(exitinfo.minutes_left) +
               " minutes.");
  door_goto_xy(10, 5);
  door_text_colour(10);
  write_stdout("Q quits, D shows the menu, any other key is echoed.");
  door_text_colour(7);
  door_goto_xy(1, 7);
  while (true) {
    char k = door_read_key();
    if (k == 0) {
      int scan = static_cast<std::uint8_t>(door_read_key());
      write_stdout("key 0," + num_to_str(scan) + "\r\n");
    } else if (k == 'q' || k == 'Q') {
      write_stdout("Bye.\r\n");
      return;
    } else if (k == '~') {
      // Leaves as doorstory does, in a colour: the host's screen must not come up in it.
      door_text_colour(9);
      write_stdout("Bye in blue.\r\n");
      return;
    } else if (k == 'e' || k == 'E') {
      write_stdout("error\r\n");
      run_error(2);  // as a file the door needed and did not find
    } else if (k == 'd' || k == 'D') {
      show_text_file("MENU", "", true);
    } else if (k == 'u' || k == 'U') {
      // Rewrites this node's UserOn.BBS entry many times: two nodes doing this at once must
      // leave each other's entries whole.
      for (int i = 0; i < 200; ++i) door_update_useron();
      write_stdout("updated\r\n");
    } else {
      write_stdout("key " + num_to_str(static_cast<std::uint8_t>(k)) + "\r\n");
    }
  }
}
}  // namespace

ProgramInfo test_door_program() {
  return {"testdoor",
          "a door for tests; its own options follow --: /D<drop folder> [/N<node>] "
          "[/P<COM port>|/L] [/S<system folder>] [/G<log>] [/T<text folder>] [/A<language "
          "file>] [/I<idle minutes>] [/W<paging hours>] (-- /? explains them)",
          {crt_init, door::text_utils_init, door::door_init},
          test_door_main,
          USES_KEYBOARD};
}
