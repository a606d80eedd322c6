// Sysop chat: Alt-C on the local keyboard, both sides' lines on both screens, the caller's
// minutes standing still, Esc on the local side ending it, the log lines and the wants-chat
// mark; on the sim clock with the FOSSIL double, and over telnet with the sysop at the door's
// terminal.
#include "door/sysop_chat.h"

#include <gtest/gtest.h>

#include "door/door_state.h"
#include "door/door_time.h"
#include "door/key_input.h"
#include "door/key_wait.h"
#include "door/status_bar.h"
#include "door_mode.h"
#include "tests/door/telnet_call.h"
#include "tests/support/door_rig.h"
#include "tests/support/scheduled_actions.h"

using namespace door;

namespace {
constexpr VirtualTime seconds(std::uint64_t s) {
  return s * 1000 * NS_PER_MS;
}
constexpr std::uint16_t ESC_KEY = 0x011B, ENTER_KEY = 0x1C0D;

// The row of the local screen's window (rows 1 to 23) that starts with the text, or 0.
int row_starting(const DoorRig& rig, const std::string& text) {
  for (int row = 1; row <= 23; ++row)
    if (rig.screen_row(row).rfind(text, 0) == 0) return row;
  return 0;
}
}  // namespace

TEST(SysopChat, BothSidesSeeBothTheMinutesStandStillAndEscOnTheLocalSideEndsIt) {
  DoorRig rig("chat");
  std::string bar_during_chat;
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    state.log_file = "DOOR.LOG";
    state.inactivity_on = true;
    exitinfo.minutes_left = 30;
    exitinfo.wants_chat = true;
    status_bar_show(1);
    ASSERT_EQ(rig.screen_row(25).substr(56, 12), "[WANTS CHAT]");
    door_check();  // the tick count noted: what passes from here on counts

    Machine& m = machine();
    ScheduledActions actions(m);
    VirtualTime t = m.now();
    actions.at(t + seconds(2), [&] {
      bios_type_text(m, "Hello Jane");
      bios_type_key(m, ENTER_KEY);
    });
    // The caller's line, a typo mended, a clear-screen sequence that must not clear the
    // sysop's screen, and an Esc that is not the sysop's.
    actions.at(t + seconds(5), [&] { rig.fossil->type("hi sysopp\b\r\x1b[2J\x1b"); });
    actions.at(t + seconds(100), [&] { bar_during_chat = rig.screen_row(25); });
    actions.at(t + seconds(150), [&] { bios_type_key(m, ESC_KEY); });
    bios_type_key(m, SYSOP_CHAT_SCAN << 8);
    door_key_pressed();  // Alt-C: the chat runs until the Esc
    EXPECT_TRUE(actions.done());
    EXPECT_EQ(exitinfo.minutes_left, 30) << "two and a half minutes of chat took no minute";
    EXPECT_EQ(exitinfo.minutes_used, 0);
    EXPECT_FALSE(state.time_frozen);
    EXPECT_TRUE(state.inactivity_on);
    EXPECT_FALSE(exitinfo.wants_chat);

    int sysop_row = row_starting(rig, "Hello Jane");
    int caller_row = row_starting(rig, "hi sysop ");
    ASSERT_GT(sysop_row, 0) << rig.screen_row(1);
    ASSERT_GT(caller_row, sysop_row);
    EXPECT_EQ(rig.attr_at(1, sysop_row) & 0x0F, CHAT_SYSOP_COLOUR);
    EXPECT_EQ(rig.attr_at(1, caller_row) & 0x0F, CHAT_CALLER_COLOUR);
    EXPECT_GT(row_starting(rig, "Sysop breaking in for a chat:"), 0);
    EXPECT_GT(row_starting(rig, "Sysop chat mode ended"), caller_row);

    door_delay(61000);  // after the chat the minutes run again
    EXPECT_EQ(exitinfo.minutes_left, 29);
  });
  const std::string& sent = rig.fossil->sent;
  std::size_t start = sent.find("Sysop breaking in for a chat:");
  std::size_t sysop = sent.find("Hello Jane\r\n");
  std::size_t caller = sent.find("hi sysopp\b \b\r\n");
  std::size_t end = sent.find("Sysop chat mode ended");
  ASSERT_NE(start, std::string::npos) << sent;
  EXPECT_LT(start, sysop);
  EXPECT_LT(sysop, caller) << "the caller gets both sides' lines: " << sent;
  EXPECT_LT(caller, end);
  EXPECT_EQ(sent.find("\x1b[2J", start), std::string::npos) << "a caller's codes are not echoed";
  EXPECT_EQ(bar_during_chat.substr(56, 12), std::string(12, ' ')) << "the mark goes at once";
  std::string log = rig.read_file("DOOR.LOG");
  std::size_t started = log.find("Sysop chat started.");
  ASSERT_NE(started, std::string::npos) << log;
  EXPECT_NE(log.find("Sysop chat ended.", started), std::string::npos) << log;
}

TEST(SysopChat, ALostCarrierEndsTheCallFromInsideTheChat) {
  DoorRig rig("chat_carrier");
  int code = rig.run([&] {
    enter_door_mode(Terminal::plain);
    state.log_file = "DOOR.LOG";
    Machine& m = machine();
    ScheduledActions actions(m);
    actions.at(m.now() + seconds(3), [&] { rig.fossil->carrier = false; });
    sysop_chat();
    ADD_FAILURE() << "the chat went on without a carrier";
  });
  EXPECT_EQ(code, 0);
  std::string log = rig.read_file("DOOR.LOG");
  EXPECT_NE(log.find("Sysop chat started."), std::string::npos);
  EXPECT_NE(log.find("Carrier lost."), std::string::npos);
}

TEST(TelnetCaller, TheSysopBreaksInForAChatAndBothSidesSeeBoth) {
  if (telnet_tools_missing()) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  TelnetCallSetup setup;
  setup.sysop_console = true;
  TelnetCall call(setup);
  auto caller_sees = [&](const char* text) {
    return wait_for([&] { return call.pane(false).find(text) != std::string::npos; });
  };
  auto sysop_sees = [&](const char* text) {
    return wait_for([&] { return call.sysop_pane().find(text) != std::string::npos; });
  };
  ASSERT_TRUE(caller_sees("Q quits")) << call.pane(false);
  call.sysop_keys("M-c");
  ASSERT_TRUE(caller_sees("Sysop breaking in for a chat:")) << call.pane(false);
  EXPECT_TRUE(sysop_sees("Sysop breaking in for a chat:")) << call.sysop_pane();
  call.keys("'hello sysop' Enter");
  EXPECT_TRUE(sysop_sees("hello sysop")) << call.sysop_pane();
  EXPECT_TRUE(caller_sees("hello sysop")) << "the caller's own line, echoed";
  call.sysop_keys("'Hi Jane, how is the mill?' Enter");
  EXPECT_TRUE(caller_sees("Hi Jane, how is the mill?")) << call.pane(false);
  call.keys("Escape");  // the caller's Esc is text of the chat, not its end
  call.sysop_keys("Escape");
  EXPECT_TRUE(caller_sees("Sysop chat mode ended")) << call.pane(false);
  EXPECT_TRUE(sysop_sees("Sysop chat mode ended")) << call.sysop_pane();
  call.keys("q");  // the door has its keys again
  EXPECT_TRUE(caller_sees("Bye.")) << call.pane(false);
  EXPECT_EQ(call.exit_code(), 0) << call.sysop_pane() << "\n---\n" << call.pane(false);
  std::string log = call.log();
  std::size_t started = log.find("Sysop chat started.");
  ASSERT_NE(started, std::string::npos) << log;
  EXPECT_NE(log.find("Sysop chat ended.", started), std::string::npos) << log;
  std::string back = call.drop();
  ASSERT_EQ(back.size(), 2363u);
  EXPECT_EQ(static_cast<std::uint8_t>(back[1293]), 30);
}
