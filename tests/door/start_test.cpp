// The start routine: its command line, EXITINFO.BBS or DOOR32.SYS, and door mode set up.
#include <gtest/gtest.h>

#include "door/comm.h"
#include "door/door_output.h"
#include "door/door_start.h"
#include "door/door_state.h"
#include "door/dos_calls.h"
#include "door/node_files.h"
#include "door/shell.h"
#include "door/terminal.h"
#include "platform/far_ptr.h"
#include "platform/machine.h"
#include "platform/runtime/runtime.h"
#include "tests/support/door_rig.h"

using namespace door;

// Follows a door from its raw command line to a working session. parse_door_options turns the text
// into options or an error; door_start then reads the drop file, fills exitinfo and state, and
// sets up the port, output and hooks. The later tests run door_start inside a rig, so a drop file
// has to be written before the run starts. Exits on bad input or a call for help are seen as the
// result of rig.run.
TEST(DoorStart, CommandLineSyntax) {
  DoorOptionsResult r =
      parse_door_options("/D C:\\RA\\NODE2 -n2 /p 2 /S\"C:\\RA\\SYS\" /i0 /gLOG\\N*N.LOG");
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->drop_path, "C:\\RA\\NODE2");
  EXPECT_EQ(r.options->node, 2);
  EXPECT_EQ(r.options->comm_port, 2);
  EXPECT_EQ(r.options->system_path, "C:\\RA\\SYS");
  EXPECT_EQ(r.options->idle_minutes, 0);
  // The macro is kept as typed; the parser does not put the node number in.
  EXPECT_EQ(r.options->log_file, "LOG\\N*N.LOG");
  EXPECT_FALSE(r.options->local);
  EXPECT_TRUE(parse_door_options("/DX /L").options->local);
  // Port 0 means no port, so it has the same effect as /L.
  EXPECT_TRUE(parse_door_options("/DX /P0").options->local);
  DoorOptionsResult w = parse_door_options("/DX /W22:30-06:00");
  ASSERT_TRUE(w.options) << w.error;
  EXPECT_EQ(w.options->paging_start, "22:30");
  EXPECT_EQ(w.options->paging_end, "06:00");
  // The first two lack the drop folder. The rest have it and fail on one thing each: a node
  // outside the range, a value that is missing or no number, an unknown or stray word, or hours
  // not written as two valid HH:MM times with a dash.
  const char* bad[] = {"",
                       "/N1",
                       "/DX /N0",
                       "/DX /N300",
                       "/DX /Px",
                       "/DX /Q",
                       "/DX stray",
                       "/DX /N",
                       "/DX /W8-9",
                       "/DX /W24:00-06:00",
                       "/DX /W08:60-09:00",
                       "/DX /W08:00+09:00"};
  for (const char* b : bad) {
    DoorOptionsResult e = parse_door_options(b);
    // Failure has two signs, no options and a text that says why; a caller can rely on both.
    EXPECT_FALSE(e.options) << b;
    EXPECT_FALSE(e.error.empty()) << b;
  }
}

TEST(DoorStart, FromExitInfoIntoDoorMode) {
  DoorRig rig("start_exitinfo");
  rig.write_file("NODE2/EXITINFO.BBS", exitinfo_bytes([](auto& b) {
                   put_pstring_at(b, 241, "Jane Doe");
                   put_u16_at(b, 1293, 20);
                   b[675] = 0x08;
                   b[2263] = 2;
                 }));
  rig.run([&] {
    door_start("/D NODE2 /N2 /P1");
    EXPECT_TRUE(state.door_active);
    // The driver counts ports from 0, so /P1 is port 0.
    EXPECT_EQ(fossil_port(), 0);
    EXPECT_EQ(state.node, 2);
    // Entries are counted from 0 and nodes from 1, so node 2 owns entry 1.
    EXPECT_EQ(state.useron_index, 1u);
    EXPECT_EQ(state.exitinfo_path, "NODE2\\EXITINFO.BBS");
    // Without /S the drop folder also serves as the system folder.
    EXPECT_EQ(state.system_path, "NODE2\\");
    EXPECT_TRUE(state.ansi);
    EXPECT_EQ(exitinfo.status_page, 2) << "the host's page is shown";
    EXPECT_EQ(output_channel, door_output);
    EXPECT_NE(state.minute_hook, nullptr);
    EXPECT_NE(state.inactivity_hook, nullptr);
  });
  EXPECT_EQ(rig.fossil->inits, 1);
  EXPECT_EQ(static_cast<std::uint8_t>(rig.read_file("NODE2/EXITINFO.BBS")[2263]), 2);
}

TEST(DoorStart, FromDoor32SysWithItsSocketAndAShellThatNeedsNoExitInfo) {
  DoorRig rig("start_door32");
  rig.write_file("N3/DOOR32.SYS",
                 "2\r\n9\r\n38400\r\nhost\r\n5\r\nSam Spade\r\nsam\r\n50\r\n25\r\n2\r\n3\r\n");
  rig.run([&] {
    door_start("/D N3");
    EXPECT_EQ(exitinfo.user_name, "Sam Spade");
    EXPECT_EQ(exitinfo.minutes_left, 25);
    // No /N was given, so the node comes from the last line of the drop file.
    EXPECT_EQ(state.node, 3);
    EXPECT_TRUE(state.avatar);
    EXPECT_EQ(fossil_port(), 0) << "the socket is the FOSSIL driver's link";
    // A shell normally hands EXITINFO.BBS over and reads it back. Here there is none, and the door
    // must still run the program and stay active.
    door_shell("TOOL");
    EXPECT_TRUE(state.door_active);
  });
  EXPECT_FALSE(rig.exists("N3/EXITINFO.BBS")) << "no drop file is made up for the host";
  ASSERT_EQ(rig.dos->execs.size(), 1u);
}

// The command line is what DOS put in the program's prefix, not what the launcher was told.
TEST(DoorStart, TheCommandLineIsTheTailInTheProgramsPrefix) {
  DoorRig rig("start_tail");
  rig.write_file("NODE4/EXITINFO.BBS",
                 exitinfo_bytes([](auto& b) { put_pstring_at(b, 241, "Jane Doe"); }));
  auto set_tail = [](std::uint8_t length, std::string_view text) {
    // The length byte is at 80h and the text starts at 81h, as DOS lays out the prefix.
    const std::uint32_t at = FarPtr{0x80, dos_program_segment()}.linear();
    machine().write8(at, length);
    for (std::size_t i = 0; i < text.size(); ++i)
      machine().write8(at + 1 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(text[i]));
  };
  rig.run([&] {
    EXPECT_EQ(door_command_line(), "") << "the rig's DOS was handed none";
    // A length byte beyond the prefix's room reads no further than the room.
    set_tail(255, std::string(130, 'y'));
    // From 81h to the end of the 256-byte prefix there are 127 bytes. One is left for the closing
    // carriage return, so 126 is the longest tail.
    EXPECT_EQ(door_command_line(), std::string(126, 'y'));
    // The length counts the 16 characters before the carriage return and not the return itself.
    set_tail(16, " /D NODE4 /N4 /L\r");
    EXPECT_EQ(door_command_line(), " /D NODE4 /N4 /L");
    door_start(door_command_line());
    EXPECT_EQ(state.node, 4);
    EXPECT_TRUE(state.local_mode);
    EXPECT_EQ(exitinfo.user_name, "Jane Doe");
  });
}

TEST(DoorStart, BadCommandLineAndHelp) {
  DoorRig rig("start_bad");
  // /N1 alone lacks the drop folder. A call for help, in contrast, ends with code 0.
  EXPECT_EQ(rig.run([] { door_start("/N1"); }), EXIT_BAD_COMMAND_LINE);
  EXPECT_EQ(rig.run([] { door_start("/?"); }), 0);
  EXPECT_NE(machine().stdout_transcript().find("/D"), std::string::npos);
}

TEST(DoorStart, PagingHoursFromTheCommandLine) {
  // The DOS clock of the rig says 09:05; without PageStat.RA paging follows the hours.
  struct Case {
    const char* option;
    bool allowed;
  } cases[] = {{"", true},
               {" /W10:00-12:00", false},
               {" /W08:00-10:00", true},
               {" /W22:00-09:30", true},
               {" /W22:00-09:00", false}};
  for (const Case& c : cases) {
    DoorRig rig("start_paging");
    rig.write_file("NODE1/EXITINFO.BBS", exitinfo_bytes(nullptr));
    rig.run([&] {
      door_start(std::string("/D NODE1 /P1") + c.option);
      EXPECT_EQ(paging_allowed_now(), c.allowed) << c.option;
    });
  }
}
