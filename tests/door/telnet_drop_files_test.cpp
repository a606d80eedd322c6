// The test door started by a host that writes DOOR.SYS or DORINFO1.DEF, serving a telnet
// caller on COM1 over loopback: the caller named in the file is greeted in the terminal kind
// the file gives, keys arrive, and the host's file is left as it was (neither form is read
// back).
#include <gtest/gtest.h>

#include <filesystem>

#include "door/door_sys.h"
#include "door/dorinfo.h"
#include "tests/door/telnet_call.h"

using namespace door;

namespace {
// One call: greeted by name, a key echoed, Q quits; the exit code and what the caller saw.
void call_and_quit(TelnetCall& call, const std::string& greeting, bool colours) {
  bool greeted = wait_for([&] { return call.pane(false).find(greeting) != std::string::npos; });
  ASSERT_TRUE(greeted) << call.pane(false);
  call.keys("x");
  EXPECT_TRUE(wait_for([&] { return call.pane(false).find("key 120") != std::string::npos; }))
      << call.pane(false);
  std::string shown = call.pane();
  EXPECT_EQ(shown.find("\x1b[32mQ quits") != std::string::npos, colours) << shown;
  call.keys("q");
  EXPECT_TRUE(wait_for([&] { return call.pane(false).find("Bye.") != std::string::npos; }));
  EXPECT_EQ(call.exit_code(), 0);
}
}  // namespace

TEST(TelnetCaller, ADoorStartedFromDoorSys) {
  if (telnet_tools_missing()) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  DoorSysInfo d;
  d.comm_port = 1;
  d.baud = 115200;
  d.node = 4;
  d.user_name = "Sam Spade";
  d.location = "Leuven";
  d.security = 50;
  d.minutes_left = 45;
  d.graphics = DoorSysGraphics::ansi;
  d.screen_length = 24;
  d.user_record = 3;
  TelnetCallSetup setup;
  setup.drop_name = "DOOR.SYS";
  setup.drop_bytes = write_door_sys(d);
  setup.door_line = "/D DROP";
  TelnetCall call(setup);
  call_and_quit(call, "Hello, Sam Spade. You have 45 minutes.", true);
  EXPECT_EQ(call.drop_file("DOOR.SYS"), setup.drop_bytes);
  EXPECT_FALSE(std::filesystem::exists(call.dir / "DROP" / "EXITINFO.BBS"));
}

TEST(TelnetCaller, ADoorStartedFromDorinfo1Def) {
  if (telnet_tools_missing()) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  DorinfoInfo d;
  d.bbs_name = "The Mill";
  d.sysop_first = "Brae";
  d.sysop_last = "Holm";
  d.comm_port = 1;
  d.baud = 38400;
  d.first_name = "INGRID";
  d.last_name = "B.";
  d.location = "Ghent";
  d.graphics = DorinfoGraphics::plain;
  d.security = 20;
  d.minutes_left = 12;
  TelnetCallSetup setup;
  setup.drop_name = "DORINFO1.DEF";
  setup.drop_bytes = write_dorinfo(d);
  setup.door_line = "/D DROP";
  TelnetCall call(setup);
  call_and_quit(call, "Hello, INGRID B.. You have 12 minutes.", false);
  EXPECT_EQ(call.drop_file("DORINFO1.DEF"), setup.drop_bytes);
  EXPECT_FALSE(std::filesystem::exists(call.dir / "DROP" / "EXITINFO.BBS"));
}
