// How a call ends, as the caller's terminal and the system log see it, over a real telnet
// link: the caller told when the time is up, the terminal's attributes put back for the host,
// a plain caller's clear screens, a node message left on screen until the caller goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/door/telnet_call.h"

namespace {
// An EXITINFO.BBS for Jane Doe: the terminal bits at 675 and 676, the minutes left.
std::string drop_for(std::uint8_t attribute, std::uint8_t attribute2, std::uint16_t minutes) {
  // The caller's terminal kind is set here by two separate bytes, and minutes land at 1293, the
  // offset the tests read back from the drop file after the call.
  auto b = exitinfo_bytes([&](auto& e) {
    put_pstring_at(e, 241, "Jane Doe");
    put_u16_at(e, 1293, minutes);
    put_u16_at(e, 721, 10);
    e[675] = attribute;
    e[676] = attribute2;
    e[2263] = 1;
  });
  // Built from iterators rather than a C string, so zero bytes inside the record survive.
  return {b.begin(), b.end()};
}

// The first two go in byte 675 and differ only in bit 0x08, which is set for ANSI. AVATAR has the
// same value as PLAIN_CLEAR but goes in byte 676.
constexpr std::uint8_t ANSI_CLEAR = 0x0A, PLAIN_CLEAR = 0x02, AVATAR = 0x02;

// What the door sent between the telnet client's greeting and its closing line.
std::string door_bytes(const std::string& caller) {
  std::size_t from = caller.find("Escape character is");
  // Without a greeting the slice starts at 0. A greeting whose line has not ended yet also gives
  // 0, because npos + 1 wraps round.
  from = from == std::string::npos ? 0 : caller.find('\n', from) + 1;
  std::size_t to = caller.find("Connection closed");
  return caller.substr(from, to == std::string::npos ? std::string::npos : to - from);
}
}  // namespace

TEST(TelnetCallEnd, TimeRunningOutIsToldToTheCallerAndLogged) {
  if (telnet_tools_missing()) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  // Two minutes left; the sysop takes one minute away, then the other.
  TelnetCallSetup setup;
  setup.drop_bytes = drop_for(ANSI_CLEAR, 0, 2);
  // Each Down takes a minute: 2 to 1 brings the warning, 1 to 0 ends the call.
  setup.door_options = {"--keys=wait 3s; Down; wait 2s; Down"};
  TelnetCall call(setup);
  EXPECT_EQ(call.exit_code(), 0);
  bool told = wait_for([&] {
    return call.pane(false).find("Sorry, daily time limit exceeded -- call back tomorrow.") !=
           std::string::npos;
  });
  EXPECT_TRUE(told) << call.pane(false);
  std::string sent = door_bytes(call.caller_bytes());
  EXPECT_NE(sent.find("WARNING -- Time remaining: 1 minute\r\n"), std::string::npos) << sent;
  // Guards the singular form: one minute left must not be announced with a plural.
  EXPECT_EQ(sent.find("1 minutes"), std::string::npos) << sent;
  std::string log = call.log();
  EXPECT_NE(log.find("Time limit exceeded. User disconnected."), std::string::npos) << log;
  EXPECT_LT(log.find("Time limit exceeded."), log.find("Jane Doe left the door.")) << log;
  std::string back = call.drop();
  // A hard stop, so that the index 1293 below is within the string.
  ASSERT_EQ(back.size(), 2363u);
  EXPECT_EQ(static_cast<std::uint8_t>(back[1293]), 0);
}

TEST(TelnetCallEnd, TheCallersTerminalIsPlainAgainAndTheLogHasTheCallersComingAndGoing) {
  if (telnet_tools_missing()) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  struct Case {
    const char* terminal;
    std::uint8_t attribute, attribute2;
    std::string reset;
  } cases[] = {{"ANSI", ANSI_CLEAR, 0, "\x1b[0m"},
               {"AVATAR", ANSI_CLEAR, AVATAR, std::string("\x16\x01\x07", 3)}};
  // Each pass destroys its TelnetCall before the next begins; both calls use the same tmux server
  // name, which is made from the process id.
  for (const Case& c : cases) {
    TelnetCallSetup setup;
    setup.drop_bytes = drop_for(c.attribute, c.attribute2, 30);
    TelnetCall call(setup);
    ASSERT_TRUE(wait_for([&] { return call.pane(false).find("Q quits") != std::string::npos; }))
        << call.pane(false);
    call.keys("'~'");  // the test door leaves in light blue
    EXPECT_EQ(call.exit_code(), 0);
    // The door can exit before telnet has printed its closing line. Without this wait the record
    // might be cut short and the exact comparison below would fail.
    ASSERT_TRUE(wait_for([&] {
      return call.caller_bytes().find("Connection closed") != std::string::npos;
    })) << call.caller_bytes();
    std::string sent = door_bytes(call.caller_bytes());
    std::size_t bye = sent.find("Bye in blue.\r\n");
    ASSERT_NE(bye, std::string::npos) << sent;
    // "Bye in blue." is 12 characters and CR LF makes 14, so the rest must be the reset and
    // nothing else. The AVATAR case also has the ANSI bit set, yet expects the AVATAR form.
    EXPECT_EQ(sent.substr(bye + 14), c.reset) << c.terminal;
    std::string log = call.log();
    std::size_t entered = log.find("RA01 Jane Doe entered the door.");
    EXPECT_NE(entered, std::string::npos) << log;
    // Searching from the entry line proves the order as well as the presence of the leaving line.
    EXPECT_NE(log.find("RA01 Jane Doe left the door.", entered), std::string::npos) << log;
  }
}

TEST(TelnetCallEnd, APlainCallersClearScreenIsAFormFeedOnly) {
  if (telnet_tools_missing()) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  TelnetCallSetup setup;
  setup.drop_bytes = drop_for(PLAIN_CLEAR, 0, 30);
  TelnetCall call(setup);
  ASSERT_TRUE(wait_for([&] { return call.pane(false).find("Q quits") != std::string::npos; }))
      << call.pane(false);
  call.keys("q");
  EXPECT_EQ(call.exit_code(), 0);
  ASSERT_TRUE(
      wait_for([&] { return call.caller_bytes().find("Connection closed") != std::string::npos; }));
  std::string sent = door_bytes(call.caller_bytes());
  // Five bytes: a colon, the backspace, space and backspace that rub it out, then the form feed.
  EXPECT_EQ(sent.substr(0, 5), ":\b \b\x0c") << sent;
  // Checking every byte catches a stray escape code anywhere in the call, since ESC is outside the
  // accepted set.
  for (char c : sent)
    EXPECT_TRUE(c == '\r' || c == '\n' || c == '\b' || c == '\x0c' || (c >= ' ' && c <= '~'))
        << "a plain terminal shows code " << int{static_cast<unsigned char>(c)} << " as junk";
}

TEST(TelnetCallEnd, ANodeMessageStaysUntilTheCallerGoesOn) {
  if (telnet_tools_missing()) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  TelnetCallSetup setup;
  setup.files = {{"NODE1.RA", "Message from Sam on node 2: coffee at eight?\r\n"}};
  TelnetCall call(setup);
  // Waiting for either text lets a message that was cleared too early fail below with its own
  // reason, not as a timeout here.
  ASSERT_TRUE(wait_for([&] {
    std::string shown = call.pane(false);
    return shown.find("Press (Enter) to continue:") != std::string::npos ||
           shown.find("Q quits") != std::string::npos;
  })) << call.pane(false);
  std::string shown = call.pane(false);
  EXPECT_NE(shown.find("Message from Sam on node 2: coffee at eight?"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Q quits"), std::string::npos) << "cleared before it could be read";
  call.keys("Enter");
  EXPECT_TRUE(wait_for([&] { return call.pane(false).find("Q quits") != std::string::npos; }))
      << call.pane(false);
  EXPECT_EQ(call.pane(false).find("coffee"), std::string::npos) << "the next clear took it";
  // Checked while the call is still running: the message file is gone once the caller has moved
  // on, not just when the door ends.
  EXPECT_FALSE(std::filesystem::exists(call.dir / "DROP" / "NODE1.RA"));
  call.keys("q");
  EXPECT_EQ(call.exit_code(), 0);
}
