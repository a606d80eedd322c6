// A caller who vanishes in the middle of something the door sends without waiting for a key: a
// display file shown without pauses. The door notices at once and hands the node back, rather
// than dropping the rest of the file byte by byte.
#include <gtest/gtest.h>

#include "tests/support/bbs_host.h"
#include "tests/support/door_rig.h"

namespace {

TEST(LostCarrier, ACallerGoneDuringADisplayFileShownWithoutPausesEndsTheDoor) {
  auto drop = exitinfo_bytes([](auto& r) {
    put_pstring_at(r, 241, "Sam Spade");
    put_u16_at(r, 1293, 30);
    r[675] = 0x0A;  // ANSI
    r[2263] = 10;   // no status bar
    // a screen length of 0: display files go out without pauses
  });
  std::string menu = "The first line of the menu.\r\n";
  while (menu.size() < 5'000'000) menu += "Another line of a long display file, never read.\r\n";
  BbsHostSetup setup;
  setup.drop = HostDrop::exitinfo_fd;
  setup.exitinfo.assign(drop.begin(), drop.end());
  setup.door_options = {"--display=none", "--clock=sim", "--date-time=2027-01-03T10:00:00"};
  setup.door_line = "/D DROP /I0";
  setup.files = {{"MENU.ASC", menu}};
  BbsHost host(setup);
  LoopbackCaller caller(host.port());
  ASSERT_TRUE(caller.connected());
  ASSERT_TRUE(host.answer());
  ASSERT_TRUE(caller.wait_for("Hello, Sam Spade.")) << caller.received();
  caller.send("d");
  ASSERT_TRUE(caller.wait_for("The first line of the menu."));
  caller.hang_up();
  // The 5 MB left would take hours at a status poll per dropped byte.
  EXPECT_EQ(host.wait_door(), 0) << host.door_stderr();
  EXPECT_NE(host.log().find("Carrier lost."), std::string::npos) << host.log();
  std::string back = host.drop_file("EXITINFO.BBS");
  ASSERT_GE(back.size(), 1313u);
  EXPECT_EQ(back.substr(1308, 5), "10:00") << "the door ended in the minute the caller left";
  EXPECT_EQ(back[721], 0) << "minutes used";
}

}  // namespace
