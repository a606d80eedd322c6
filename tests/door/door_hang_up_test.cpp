// The door's own hang-ups, as a telnet caller of a BBS host sees them: whatever the door wrote
// before it lowered DTR (the inactivity notice, the lockout text, what waited in the driver at
// the sysop's Alt-H) reaches the caller whole, and then the line goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "host/launcher.h"
#include "platform/pc.h"
#include "platform/services/fossil.h"
#include "tests/door/program/test_door.h"
#include "tests/support/bbs_host.h"
#include "tests/support/door_rig.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/scripted_link.h"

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

namespace {

// The sysop's Alt-H while the caller's terminal is slow to take what the door wrote (clear to
// send down for a moment): the hang-up waits for it, in the PC's own time.
TEST(DoorHangUp, TheSysopsHangUpWaitsForWhatTheCallerHasNotYetTaken) {
  ScratchDir dir("door_alt_h");
  std::filesystem::create_directories(dir.path() / "DROP");
  auto drop = exitinfo_bytes([](auto& r) {
    put_pstring_at(r, 241, "Sam Spade");
    put_u16_at(r, 1293, 30);
    r[675] = 0x0A;
    r[2263] = 10;
  });
  std::ofstream(dir.path() / "DROP" / "EXITINFO.BBS", std::ios::binary)
      .write(reinterpret_cast<const char*>(drop.data()), static_cast<std::streamsize>(drop.size()));
  ScriptedLink link;
  link.cts = false;                // the greeting waits in the driver
  link.cts_at = 2500 * NS_PER_MS;  // and goes out half a second after the Alt-H
  LaunchHooks hooks;
  hooks.on_start = [&](Pc& pc) {
    pc.com1.plug(&link);
    pc.fossil = std::make_unique<FossilDriver>(pc.machine, pc.com1);
  };
  int code = launch(test_door_program(),
                    {"--display=none", "--clock=sim", "--keys=wait 2s; Alt+H",
                     "--dir=" + dir.path().string(), "--", "/D DROP /P1 /I0"},
                    hooks);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(link.hung_up);
  EXPECT_NE(link.sent.find("Q quits, D shows the menu"), std::string::npos) << link.sent;
}

}  // namespace
