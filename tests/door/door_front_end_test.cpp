// A door with the sysop's screen up, in the terminal or in the window: once the program ends the
// node goes back to its host at once, with no key at the local console awaited.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/bbs_host.h"
#include "tests/support/host_commands.h"

namespace {

TEST(DoorFrontEnd, TheDoorEndsWithItsProgramInEveryFrontEnd) {
  struct Case {
    const char* name;
    const char* display;
    bool needs_x;
  } cases[] = {{"terminal", "--display=terminal", false},
               {"window", "--display=window", true},
               {"none", "--display=none", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_x && !have_command("Xvfb")) continue;
    BbsHostSetup setup;
    setup.door_options = {c.display, "--clock=real"};
    setup.console = true;  // a console that never types a key
    if (c.needs_x) {
      // The X libraries' own allocations outlive the window: no leak check there.
      setup.wrapper = {"/usr/bin/env",
                       std::string("ASAN_OPTIONS=") +
                           (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                           ":detect_leaks=0",
                       "/bin/sh", QUERN_SOURCE_DIR "/tests/support/xvfb_run.sh", "1024x768x24"};
    }
    BbsHost host(setup);
    LoopbackCaller caller(host.port());
    ASSERT_TRUE(caller.connected());
    ASSERT_TRUE(host.answer());
    ASSERT_TRUE(caller.wait_for("Hello, Sam Spade."))
        << caller.received() << host.door_stderr() << host.console();
    caller.send("q");
    EXPECT_EQ(host.wait_door(), 0) << host.door_stderr();
    ASSERT_TRUE(host.send("\r\nBack at the menu.\r\n"));
    EXPECT_TRUE(caller.wait_for("Back at the menu."));
  }
}

}  // namespace
