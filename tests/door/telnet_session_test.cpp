// The test door for a real caller: it listens on a loopback port, Debian's telnet in a tmux
// pane calls it, and the pane must show what a caller's terminal shows. Closing the caller's
// connection must end the door as a lost carrier with the drop file written back. Real clock:
// the link is a real socket.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/door/telnet_call.h"

TEST(TelnetCaller, SeesTheDoorsColoursAndPlacingAndItsKeysArriveHangingUpEndsTheCall) {
  if (telnet_tools_missing()) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  TelnetCall call({});
  bool greeted = wait_for([&] { return call.pane().find("Q quits") != std::string::npos; });
  EXPECT_TRUE(greeted) << call.pane();
  call.keys("Up");
  call.keys("x");
  bool echoed = wait_for([&] { return call.pane().find("key 120") != std::string::npos; });
  EXPECT_TRUE(echoed) << call.pane();
  std::string shown = call.pane();
  std::string plain = call.pane(false);
  // Yellow on blue for the title, green for the help line, each where the door put it.
  EXPECT_NE(shown.find("\x1b[1m\x1b[33m\x1b[44m quern test door"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\x1b[32mQ quits"), std::string::npos) << shown;
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < plain.size();) {
    std::size_t end = plain.find('\n', at);
    rows.push_back(plain.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(rows[2].substr(0, 15), "Hello, Jane Doe");
  EXPECT_EQ(rows[4].substr(0, 16), "         Q quits");
  EXPECT_EQ(rows[6], "key 0,72");
  EXPECT_EQ(rows[7], "key 120");

  std::system((call.tm + "kill-server").c_str());  // the caller hangs up
  EXPECT_EQ(call.exit_code(), 0);
  EXPECT_NE(call.log().find("Carrier lost."), std::string::npos);
  std::string back = call.drop();
  ASSERT_EQ(back.size(), 2363u);
  EXPECT_EQ(static_cast<std::uint8_t>(back[1293]), 30) << "no whole minute went by";
  EXPECT_EQ(static_cast<std::uint8_t>(back[721]), 10);
}

TEST(TelnetCaller, TheSysopsHangUpKeyDropsTheLine) {
  if (telnet_tools_missing()) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  TelnetCall call({{"--keys=wait 3s; Alt+H"}});
  EXPECT_EQ(call.exit_code(), 0);
  std::string log = call.log();
  EXPECT_NE(log.find("Sysop hung up on the caller."), std::string::npos) << log;
  EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << "the sysop's doing, not the caller's";
  bool closed =
      wait_for([&] { return call.pane(false).find("Connection closed") != std::string::npos; });
  EXPECT_TRUE(closed) << call.pane(false);
}

TEST(TelnetCaller, TheSysopsShellRunsAHostCommandThatChangesTheDropFileAndTheDoorReadsItAgain) {
  if (telnet_tools_missing()) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  // The sysop's shell session: give the caller ten more minutes (30 -> 40) and leave.
  TelnetCall call(
      {{"--keys=wait 3s; Alt+J; wait 3s; q"},
       "printf '\\050' | dd of=DROP/EXITINFO.BBS bs=1 seek=1293 conv=notrunc 2>/dev/null\n"
       "exit\n"});
  EXPECT_EQ(call.exit_code(), 0);
  bool told =
      wait_for([&] { return call.pane(false).find("The sysop is back.") != std::string::npos; });
  EXPECT_TRUE(told) << call.pane(false);
  EXPECT_NE(call.pane(false).find("The sysop has gone to DOS"), std::string::npos);
  std::string back = call.drop();
  ASSERT_EQ(back.size(), 2363u);
  EXPECT_EQ(static_cast<std::uint8_t>(back[1293]), 40)
      << "the drop file was read again after the shell";
}

TEST(TelnetCaller, AFloodOfBytesAndBrokenEscapeSequencesLeavesTheDoorAnswering) {
  if (telnet_tools_missing()) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  TelnetCall call({});
  ASSERT_TRUE(wait_for([&] { return call.pane().find("Q quits") != std::string::npos; }));
  std::string flood;
  for (int i = 0; i < 1500; ++i) {
    if (i % 9 == 0) flood += "\x1b[";
    if (i % 13 == 0) flood += "\x1b";
    char c = static_cast<char>('!' + (i * 37) % 90);
    // the door's own quit and run-time error keys stay out
    flood.push_back(c == 'q' || c == 'Q' || c == 'e' || c == 'E' ? '.' : c);
  }
  std::ofstream(call.dir / "flood.txt", std::ios::binary) << flood;
  // Pasted into the caller's terminal in one go, then one plain key that must still arrive.
  std::system((call.tm + "load-buffer " + (call.dir / "flood.txt").string()).c_str());
  std::system((call.tm + "paste-buffer").c_str());
  call.keys("Z");
  bool answered =
      wait_for([&] { return call.pane(false).find("key 90") != std::string::npos; }, 200);
  EXPECT_TRUE(answered) << call.pane(false);
  std::system((call.tm + "kill-server").c_str());
  EXPECT_EQ(call.exit_code(), 0);
  EXPECT_NE(call.log().find("Carrier lost."), std::string::npos);
}
