// The door's own hang-ups, as a telnet caller of a BBS host sees them: whatever the door wrote
// before it lowered DTR (the inactivity notice, the lockout text) reaches the caller whole, and
// then the line goes.
#include <gtest/gtest.h>

#include "tests/support/bbs_host.h"

namespace {

TEST(DoorHangUp, TheCallerGetsEverythingTheDoorWroteBeforeItsHangUp) {
  struct Case {
    const char* name;
    std::string door_line;
    std::string keys;  // the sysop's, in virtual time
    std::string last_words;
  } cases[] = {
      {"inactivity", "/D DROP /I1", "", "* User Inactivity Timeout, Disconnecting *\r\n"},
      {"lockout", "/D DROP /I0", "wait 2s; Alt+L",
       "Sorry, but your access to this system has been suspended by the sysop.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsHostSetup setup;
    // Virtual time: a minute of silence passes at once.
    setup.door_options = {"--display=none", "--clock=sim"};
    if (!c.keys.empty()) setup.door_options.push_back("--keys=" + c.keys);
    setup.door_line = c.door_line;
    BbsHost host(setup);
    LoopbackCaller caller(host.port());
    ASSERT_TRUE(caller.connected());
    ASSERT_TRUE(host.answer());
    EXPECT_TRUE(caller.wait_for_end()) << "the door hung up";
    const std::string& got = caller.received();
    ASSERT_GE(got.size(), c.last_words.size()) << got;
    EXPECT_EQ(got.substr(got.size() - c.last_words.size()), c.last_words) << got;
    EXPECT_EQ(host.wait_door(), 0) << host.door_stderr();
  }
}

}  // namespace
