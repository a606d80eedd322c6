// The sysop's status bar as screen rows, and the sysop keys that act on the call.
#include "door/status_bar.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "door/door_init.h"
#include "door/door_state.h"
#include "door/door_time.h"
#include "door/drop_files.h"
#include "door/exitinfo_file.h"
#include "door/key_input.h"
#include "door/key_wait.h"
#include "door/scrambled_texts.h"
#include "door/sysop_keys.h"
#include "door/text_utils.h"
#include "door_mode.h"
#include "platform/services/bios_timer.h"
#include "tests/support/door_rig.h"

using namespace door;

namespace {
// Draws the bar and plays sysop keys in a rig, then reads the result from screen rows, exitinfo,
// the log and the bytes sent to the caller. Most tests enter door mode first, fill exitinfo, often
// with the caller set up here, and then show a page or queue keys in the BIOS buffer. Queued keys
// do nothing until a key poll or a dialog reads them. A page number raised by ten draws that page
// even when it is already shown, which the tests use to force a fresh bar.
void caller(ExitInfoRecord& e) {
  e.user_name = "Jane Doe";
  e.location = "Ghent";
  e.baud = 14400;
  e.security = 100;
  e.minutes_left = 42;
  e.voice_phone = "555-0101";
  e.data_phone = "555-0102";
  e.last_time = "21:30";
  e.last_date = "12-24-97";
  e.first_call_date = "03-01-94";
  e.birth_date = "06-15-70";
  e.times_called = 77;
  e.upload_kb = 300;
  e.uploads = 3;
  e.download_kb = 900;
  e.downloads = 9;
  e.flags = {5, 0, 128, 255};
  e.last_caller = "Sam";
  e.total_calls = 12345;
  e.messages_posted = 8;
  e.last_read = 99;
  e.group = 2;
  e.credit = 50;
  e.handle = "jd";
}
}  // namespace

TEST(StatusBar, PagesAsScreenRows) {
  DoorRig rig("bar_pages");
  rig.dos->hour = 9;
  rig.dos->minute = 5;
  std::vector<std::array<std::string, 2>> pages;  // rows 24 and 25 as the screen shows them
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    caller(exitinfo);
    state.node = 7;
    state.status_caption = "quern";
    for (std::uint8_t p = 1; p <= 5; ++p) {
      // Asks for the forced form, 11 to 15, so each page is drawn in full whatever was shown
      // before.
      status_bar_show(static_cast<std::uint8_t>(p + 10));
      pages.push_back({rig.screen_row(24), rig.screen_row(25)});
    }
  });
  // Pages count from 1 and lines from 0, so {2, 1} is row 25 of page 2. In the flags row the
  // lowest bit stands leftmost: 5 gives X-X-----, and 128 gives -------X.
  struct Row {
    std::size_t page, line;
    const char* text;
  } rows[] = {
      {1, 0, "Jane Doe of Ghent at 14400 bps                            [PAGE ON]  [Line: 7]"},
      {1, 1, "Security: 100   Time: 42 mins              [ANSI]                    [F9]=Help"},
      {2, 0, "Voice#: 555-0101      Last Call    : 21:30 on 24-Dec-97  First Call : 01-Mar-94"},
      {2, 1, "Data #: 555-0102      Times Called : 77        Age : 27   Birthdate : 15-Jun-70"},
      {3, 0, "UpLoads: 300k, 3 files          Downloads: 900k, 9 files"},
      {3, 1, "Flags: (A):X-X-----  (B):--------  (C):-------X  (D):XXXXXXXX"},
      {4, 0, "Last Caller: Sam    Total System Calls : 12345                     [Time:09:05]"},
      {4, 1, "Next Event: none, errlvl: 0"},
      {5, 0, "Msgs posted    : 8           Highread : 99                  quern  Group : 2"},
      {5, 1, "Netmail credit : 50          Handle   : jd"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(pages[r.page - 1][r.line], pad_right(r.text, 80)) << "page " << r.page;
}

TEST(StatusBar, AgeReadsTwoDigitBirthYearsAsTheLatestYearNotAfterToday) {
  // The century is chosen by the year alone. In 2027, 27 is read as 2027, and a birthday still to
  // come gives 0, never a negative age. 70 is read as 1970: 56 in January 2027, and 57 on the
  // birthday itself. A month of 13 or a day of 32 gives 0.
  struct Case {
    const char* born;
    int year, month, day, age;
  } cases[] = {
      {"06-15-70", 1997, 12, 25, 27}, {"06-15-70", 2027, 1, 3, 56}, {"06-15-70", 2027, 6, 15, 57},
      {"01-03-26", 2027, 1, 3, 1},    {"01-04-26", 2027, 1, 3, 0},  {"12-31-99", 2027, 1, 3, 27},
      {"02-29-00", 2027, 1, 3, 26},   {"01-01-27", 2027, 1, 3, 0},  {"12-24-27", 2027, 1, 3, 0},
      {"13-01-70", 2027, 1, 3, 0},    {"06-32-70", 2027, 1, 3, 0},  {"06-15-70", 2000, 6, 14, 29},
  };
  for (const Case& c : cases)
    EXPECT_EQ(age_on(c.born, c.year, c.month, c.day), c.age)
        << c.born << " on " << c.year << "-" << c.month << "-" << c.day;

  // Page 2 on the host's clock of today, whatever year that is.
  std::time_t now = std::time(nullptr);
  // Copied at once, because localtime returns a pointer to storage that later calls may overwrite.
  std::tm today = *std::localtime(&now);
  int year = today.tm_year + 1900, month = today.tm_mon + 1, day = today.tm_mday;
  for (int born : {1928, 1955, 1999, 2001}) {
    if (born >= year || year - born >= 100) continue;  // two digits name one century
    DoorRig rig("bar_age_today");
    rig.dos->year = static_cast<std::uint16_t>(year);
    rig.dos->month = static_cast<std::uint8_t>(month);
    rig.dos->day = static_cast<std::uint8_t>(day);
    std::string row;
    rig.run([&] {
      enter_door_mode(Terminal::ansi);
      caller(exitinfo);
      // Adding 100 and dropping the first digit keeps the leading zero: 2001 gives 101 and then
      // "01".
      exitinfo.birth_date = "06-15-" + std::to_string(100 + born % 100).substr(1);
      status_bar_show(12);
      row = rig.screen_row(25);
    });
    // One year less before 15 June, worked out here separately from the code under test.
    int age = year - born - (month < 6 || (month == 6 && day < 15) ? 1 : 0);
    // The field starts at offset 47 and is compared at its full width, blanks included.
    EXPECT_EQ(row.substr(47, 11), pad_right("Age : " + std::to_string(age), 11)) << born;
  }
}

TEST(StatusBar, LongNamesAreCutBeforeTheMarks) {
  DoorRig rig("bar_cut");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    // With the words between them and the speed, these make 76 characters, well past offset 57
    // where the marks begin.
    exitinfo.user_name = std::string(35, 'N');
    exitinfo.location = std::string(25, 'L');
    exitinfo.baud = 2400;
    auto plain = status_page_lines(1)[0];
    EXPECT_EQ(plain.substr(57), " [PAGE ON]  [Line: 1]");
    exitinfo.emsi_session = true;
    auto emsi = status_page_lines(1)[0];
    // The two marks share the blank at offset 57: it ends the EMSI mark and starts the paging
    // mark. The EMSI mark takes its room from the caller's text, and the others stay in place.
    EXPECT_EQ(emsi.substr(50, 8), " [EMSI] ");
    EXPECT_EQ(emsi.substr(57), " [PAGE ON]  [Line: 1]");
  });
}

TEST(StatusBar, ShowingPageThreeShrinksTheWindowAndLiftsTheCursor) {
  DoorRig rig("bar_window");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    caller(exitinfo);
    // Row 25 is about to belong to the bar, so the cursor must be lifted to row 23, the last one
    // left to the program, and keep its column.
    crt_goto_xy(12, 25);
    status_bar_show(3);
    EXPECT_EQ(crt_where_x(), 12);
    EXPECT_EQ(crt_where_y(), 23);
    EXPECT_EQ(rig.screen_row(24).substr(0, 9), "UpLoads: ");
    EXPECT_EQ(rig.attr_at(1, 24), status_attr());
    write_stdout("\r\n\r\n\r\n");  // scrolls inside rows 1-23
    EXPECT_EQ(rig.screen_row(24).substr(0, 9), "UpLoads: ");
    // Page 10 takes the bar away: its rows are blanked and go back to the ordinary colour.
    status_bar_show(10);
    EXPECT_EQ(rig.screen_row(24), std::string(80, ' '));
    EXPECT_EQ(rig.attr_at(1, 25), 0x07);
  });
}

TEST(StatusBar, ShowingTheCurrentPageDoesNothingAForcedOneRedraws) {
  DoorRig rig("bar_force");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    caller(exitinfo);
    status_bar_show(1);
    // Writes straight into screen memory, past the bar's own code. A row is 80 cells of two bytes,
    // so this is the first character of row 24, and the Z lasts until something redraws it.
    rig.machine.value()->write8(0xB8000 + 23 * 160, 'Z');
    status_bar_show(1);
    EXPECT_EQ(rig.screen_row(24)[0], 'Z');
    status_bar_show(11);
    EXPECT_EQ(rig.screen_row(24)[0], 'J');
    exitinfo.wants_chat = true;
    config.chat_fg = 15;
    config.chat_bg = 4;
    status_bar_show(11);
    EXPECT_EQ(rig.screen_row(25).substr(56, 12), "[WANTS CHAT]");
    // 15 is the foreground and 4 shifted left by four the background, which makes 4Fh; the blink
    // bit 80h brings it to CFh. Columns count from 1 here, so 57 is the bracket found at offset 56
    // above.
    EXPECT_EQ(rig.attr_at(57, 25), 0xCF);
  });
}

TEST(StatusBar, ScrambledTextsAreStoredScrambledAndReadBackPlain) {
  std::string legend = bar_text(BarText::legend_1);
  EXPECT_NE(legend.find("Q Quit"), std::string::npos);
  // A longer text would not fit on one screen row.
  EXPECT_LE(legend.size(), 80u);
  EXPECT_LE(bar_text(BarText::legend_2).size(), 80u);
  // The program's own file (this test binary holds the library) must not show them plain.
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::string image{std::istreambuf_iterator<char>(self), {}};
  // An image that could not be read would be empty, and every search below would then pass without
  // testing anything.
  ASSERT_GT(image.size(), 100000u);
  for (BarText t : {BarText::about_1, BarText::about_2, BarText::emsi_none, BarText::legend_1,
                    BarText::legend_2}) {
    std::string plain = bar_text(t);
    EXPECT_EQ(image.find(plain), std::string::npos) << plain;
    // The opening characters are searched as well, so a text stored plain only in part, or in
    // pieces, is still noticed.
    EXPECT_EQ(image.find(plain.substr(0, 12)), std::string::npos) << plain;
  }
}

TEST(SysopKeys, SecurityDialogTypingReplacesAndNeverPasses65535) {
  // A digit that would take the number past 65535 is dropped: 6553 followed by 6 stays 6553. The
  // first digit replaces the old level, Enter alone keeps it, backspace removes one digit, and Esc
  // drops what was typed.
  struct Case {
    const char* typed;
    std::uint16_t security;
  } cases[] = {{"65536\r", 6553}, {"65535\r", 65535}, {"7\r", 7},
               {"\r", 100},       {"12\b3\r", 13},    {"99\x1b", 100}};
  for (const Case& c : cases) {
    DoorRig rig("security");
    rig.run([&] {
      enter_door_mode(Terminal::ansi);
      exitinfo.security = 100;
      // The keys have to be waiting before the dialog opens, since it reads until Enter or Esc and
      // nothing else would end it.
      bios_type_text(**rig.machine, c.typed);
      sysop_security();
      EXPECT_EQ(exitinfo.security, c.security) << c.typed;
    });
  }
}

TEST(SysopKeys, AltHHangsUpEndsTheCallAndIsLoggedAsTheSysops) {
  DoorRig rig("hangup");
  int code = rig.run([&] {
    enter_door_mode(Terminal::ansi);
    state.log_file = "DOOR.LOG";
    // An Alt key has no character, so the low byte is 0 and the scan code sits in the high byte.
    bios_type_key(**rig.machine, 35 << 8);
    // The poll that acts on the key ends the program, so the loop is never meant to finish.
    for (int i = 0; i < 10; ++i) door_key_pressed();
    ADD_FAILURE() << "the call went on after a hang-up";
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(rig.fossil->dtr);
  std::string log = rig.read_file("DOOR.LOG");
  EXPECT_NE(log.find("Sysop hung up on the caller."), std::string::npos) << log;
  // The sysop's own hang-up also drops the line. It must not be logged a second time as a lost
  // carrier.
  EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << log;
}

TEST(SysopKeys, LockoutLeavesNoTimeAndSecurityZero) {
  DoorRig rig("lockout");
  rig.write_file("EXITINFO.BBS", exitinfo_bytes([](auto& b) {
                   // Security 100, 30 minutes left and 5 minutes used, to be compared with the
                   // record written back at the end.
                   put_u16_at(b, 691, 100);
                   put_u16_at(b, 1293, 30);
                   put_u16_at(b, 721, 5);
                   b[675] = 0x08;
                 }));
  int code = rig.run([&] {
    enter_door_mode(Terminal::ansi);
    state.exitinfo_path = "EXITINFO.BBS";
    door_read_exitinfo();
    state.log_file = "DOOR.LOG";
    bios_type_key(**rig.machine, 38 << 8);
    for (int i = 0; i < 10; ++i) door_key_pressed();
  });
  EXPECT_EQ(code, 0);
  std::string back = rig.read_file("EXITINFO.BBS");
  EXPECT_EQ(static_cast<std::uint8_t>(back[691]), 0);
  EXPECT_EQ(static_cast<std::uint8_t>(back[1293]), 0);
  // The 30 minutes taken away are booked as used: 5 + 30 = 35.
  EXPECT_EQ(static_cast<std::uint8_t>(back[721]), 35);
  EXPECT_NE(rig.fossil->sent.find(
                "Sorry, but your access to this system has been suspended by the sysop."),
            std::string::npos);
  EXPECT_NE(rig.read_file("DOOR.LOG").find("User disconnected after lockout message."),
            std::string::npos);
}

TEST(SysopKeys, TimeKeysGiveAndTakeAMinute) {
  DoorRig rig("time_keys");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    exitinfo.minutes_left = 10;
    bios_type_key(**rig.machine, 72 << 8);
    bios_type_key(**rig.machine, 72 << 8);
    bios_type_key(**rig.machine, 80 << 8);
    // More polls than keys, so each of the three is sure to be handled.
    for (int i = 0; i < 6; ++i) door_key_pressed();
    EXPECT_EQ(exitinfo.minutes_left, 11);
    // Time given lowers the minutes used, so the sum of both fields stays the same. From 0 the
    // count may go below zero, which needs a signed field.
    EXPECT_EQ(exitinfo.minutes_used, -1);
    EXPECT_TRUE(key_queues().local.empty()) << "the local cursor keys never reach the program";
    EXPECT_EQ(exitinfo.status_page, 1);
  });
}

TEST(SysopKeys, PagingNextNoiseAndTheAltFunctionCommands) {
  DoorRig rig("more_keys");
  rig.write_file("MENU.ANS", "the menu\r\n");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    state.exitinfo_path = "";
    // The # shows a display file instead of running a program, and the blanks around the command
    // are ignored.
    config.alt_f_commands[0] = " #MENU ";
    config.alt_f_commands[1] = "TOOL *N";
    // A command that starts with a question mark starts nothing while it goes unanswered; the
    // single exec counted below is that of TOOL.
    config.alt_f_commands[2] = "?not now";
    set_drop_kind(DropKind::door32_sys);  // nothing to hand over around the command
    bios_type_text(**rig.machine, "xO");  // Alt-O: keys other than Esc, H, O, N are ignored
    sysop_paging_options();
    sysop_toggle_next();
    EXPECT_TRUE(exitinfo.sysop_next);
    sysop_line_noise();
    // Keys count from 1 and the command table from 0, so key 1 runs entry 0.
    run_alt_function_key(1);
    run_alt_function_key(2);
    run_alt_function_key(3);
  });
  // O switches paging off, which is stored as mode 2, the mode that refuses a page at any hour.
  EXPECT_EQ(rig.read_file("PageStat.RA"), "2\r\n");
  const std::string& sent = rig.fossil->sent;
  // Nothing before the noise sends to the caller, so it fills the first 51 bytes. It must not
  // contain the control codes and the backquote listed below.
  std::string noise = sent.substr(0, 51);
  for (char c : noise)
    for (int bad : {1, 6, 11, 12, 17, 19, 22, 23, 25, 26, 96}) EXPECT_NE(c, static_cast<char>(bad));
  EXPECT_NE(sent.find("the menu"), std::string::npos);
  ASSERT_EQ(rig.dos->execs.size(), 1u);
  EXPECT_EQ(rig.dos->execs[0].program, "TOOL");
  EXPECT_EQ(rig.dos->execs[0].tail, "1");
}

TEST(StatusBar, TheKeyPollRefreshesTheMinutesFieldAndThePageFourClock) {
  DoorRig rig("bar_refresh");
  rig.dos->hour = 9;
  rig.dos->minute = 5;
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    caller(exitinfo);
    state.node = 7;
    // A fixed tick count gives the clock steps below a known starting point.
    machine().write32(BDA_TICK_COUNT, 5000);
    status_bar_show(11);
    exitinfo.minutes_left = 7;
    exitinfo.wants_chat = true;
    door_check();
    // The field is padded to its full width, so the shorter "7 mins" leaves nothing of "42 mins"
    // behind.
    EXPECT_EQ(rig.screen_row(25).substr(16, 16), "Time: 7 mins    ");
    EXPECT_EQ(rig.screen_row(25).substr(56, 12), "[WANTS CHAT]");

    state.time_frozen = true;  // no minute is booked: a booked one redraws the whole bar
    status_bar_show(14);
    door_check();  // the clock is drawn and its tick noted
    // The clock now reads 09:07 while the bar still shows 09:05, so the steps can tell a redraw
    // from none.
    rig.dos->minute = 7;
    // A minute is about 1092 ticks, and the clock is redrawn only when more than that have passed:
    // 6092 leaves 09:05 and 6093 brings 09:07. A count below the one noted cannot be measured
    // against it, so the clock is redrawn straight away.
    struct Step {
      std::uint32_t ticks;
      const char* clock;
    } steps[] = {
        {5000 + 1092, "[Time:09:05]"},  // not more than a minute of ticks yet
        {5000 + 1093, "[Time:09:07]"},
        {5000 + 1100, "[Time:09:07]"},
        {10, "[Time:09:08]"},  // the count went back (midnight): at once
    };
    for (const Step& s : steps) {
      if (s.ticks == 10) rig.dos->minute = 8;
      machine().write32(BDA_TICK_COUNT, s.ticks);
      door_check();
      EXPECT_EQ(rig.screen_row(24).substr(67, 12), s.clock) << s.ticks;
    }
  });
}

TEST(StatusBar, MarksEmsiAndTheTextPages) {
  DoorRig rig("bar_marks");
  rig.run([&] {
    enter_door_mode(Terminal::avatar);
    state.ansi = true;  // an AVATAR caller whose terminal takes ANSI too
    caller(exitinfo);
    // Builds an expected row from texts and their offsets, filling the gaps with blanks. The parts
    // must be given from left to right, because a smaller offset would cut off what is already
    // there.
    auto at = [](std::initializer_list<std::pair<std::size_t, const char*>> parts) {
      std::string row;
      for (auto [column, text] : parts) {
        row.resize(column, ' ');
        row += text;
      }
      return row;
    };
    std::string start = "Security: 100   Time: 42 mins ";
    exitinfo.sysop_next = true;
    EXPECT_EQ(
        status_page_lines(1)[1],
        at({{0, start.c_str()}, {38, "[SN]"}, {43, "[ANSI]"}, {50, "[AVT]"}, {69, "[F9]=Help"}}));
    exitinfo.rip_mode = true;  // RIP stands for the terminal marks
    EXPECT_EQ(status_page_lines(1)[1],
              at({{0, start.c_str()}, {38, "[SN]"}, {43, "[RIP]"}, {69, "[F9]=Help"}}));

    exitinfo.emsi_session = true;
    exitinfo.emsi_software = "Terminate Pro 5.00";
    exitinfo.emsi_requests = "ZAP ZMO";
    auto emsi = status_page_lines(7);
    // The software name and its version are separated at the last blank: "Terminate Pro" goes on
    // the first line and "5.00" on the second.
    EXPECT_EQ(emsi[0], bar_text(BarText::emsi_software) + "Terminate Pro");
    EXPECT_EQ(emsi[1].substr(0, bar_text(BarText::emsi_version).size() + 4),
              bar_text(BarText::emsi_version) + "5.00");
    EXPECT_EQ(emsi[1].size(), 79u) << "the requests end in column 79";
    // The seven characters are set against the right edge, at offsets 72 to 78.
    EXPECT_EQ(emsi[1].substr(72), "ZAP ZMO");

    for (std::uint8_t page : {6, 9}) {
      for (const std::string& line : status_page_lines(page)) {
        EXPECT_LE(line.size(), 80u) << int(page);
        EXPECT_FALSE(trim(line).empty()) << int(page);
        if (page == 6) {
          std::size_t left = line.find_first_not_of(' ');
          std::size_t right = 80 - (line.find_last_not_of(' ') + 1);
          // The line is centred, but an odd number of blanks cannot be shared evenly, so the
          // margins may differ by one. The larger is taken first, because the difference is
          // unsigned.
          EXPECT_LE(left > right ? left - right : right - left, 1u) << line;
        }
      }
    }
  });
}
