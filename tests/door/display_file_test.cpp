// Display files: which variant a caller gets, line counting and the page prompt.
#include "door/display_file.h"

#include <gtest/gtest.h>

#include "door/door_state.h"
#include "door/terminal.h"
#include "door_mode.h"
#include "platform/runtime/crt.h"
#include "tests/support/door_rig.h"

using namespace door;

TEST(DisplayFiles, SearchOrderByTerminalKind) {
  // Where two files exist, the case shows which one wins. A RIP caller without a RIP file gets the
  // ANS and not the RDU, though an ANSI caller with the same two files gets the RDU.
  struct Case {
    const char* what;
    Terminal terminal;
    bool rip;
    std::vector<std::string> files;
    std::string shown;
  } cases[] = {
      {"ANSI only, no RDU", Terminal::ansi, false, {"TEXT/X.ANS", "TEXT/X.ASC"}, "TEXT\\X.ANS"},
      {"ANSI, both RDU and ANS",
       Terminal::ansi,
       false,
       {"TEXT/X.RDU", "TEXT/X.ANS"},
       "TEXT\\X.RDU"},
      {"plain: the ASC step replaces a found RDU",
       Terminal::plain,
       false,
       {"TEXT/X.RDU", "PROG/X.ASC"},
       "PROG\\X.ASC"},
      {"RIP without RIP file", Terminal::ansi, true, {"TEXT/X.RDU", "TEXT/X.ANS"}, "TEXT\\X.ANS"},
      {"RIP with RIP file", Terminal::ansi, true, {"TEXT/X.RIP", "TEXT/X.ANS"}, "TEXT\\X.RIP"},
      {"AVATAR first", Terminal::avatar, false, {"TEXT/X.AVT", "TEXT/X.ANS"}, "TEXT\\X.AVT"},
      {"current folder", Terminal::ansi, false, {"X.ANS", "LAST/X.ANS"}, "X.ANS"},
      {"last folder", Terminal::plain, false, {"LAST/X.ASC"}, "LAST\\X.ASC"},
      {"the bare name last", Terminal::plain, false, {"X"}, "X"},
      {"nothing", Terminal::ansi, false, {}, ""},
  };
  for (const Case& c : cases) {
    DoorRig rig("search");
    for (const std::string& f : c.files) rig.write_file(f, "x");
    rig.run([&] {
      enter_door_mode(c.terminal);
      exitinfo.rip_mode = c.rip;
      // One folder is given with its closing backslash and two without; both forms must join to a
      // proper path.
      state.text_dir = "TEXT";
      state.program_dir = "PROG\\";
      state.text_dir_2 = "LAST";
      EXPECT_EQ(display_file_choice("X"), c.shown) << c.what;
      // Only one case creates this file. In the others the answer must be empty, even where X.ASC
      // exists in another folder, so a name with a dot is not searched for.
      EXPECT_EQ(display_file_choice("PROG\\X.ASC"), rig.exists("PROG/X.ASC") ? "PROG\\X.ASC" : "")
          << "a name with a dot is opened as passed";
    });
  }
}

TEST(DisplayFiles, RowsCountedAsTheCallersScreenFills) {
  struct Case {
    std::string bytes;
    std::uint8_t rows_after;
  } cases[] = {
      {std::string(80, 'x') + "\r\n", 3},  // 80 printable and CR LF: two rows
      {"a\r\nb\r\n", 3},
      {"a\r\n\x0c"
       "b\r\n",
       1},  // a form feed starts the count again from 0
      {"\a\b\b\r", 1},
  };
  for (const Case& c : cases) {
    PageCounter counter;
    // The limit of 100 rows is far above what the cases reach, so the count must take in all the
    // bytes and not stop at a page end.
    std::size_t n =
        count_page(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
                   counter, 100);
    EXPECT_EQ(n, c.bytes.size());
    EXPECT_EQ(counter.row, c.rows_after) << c.bytes.size();
  }
}

TEST(DisplayFiles, PagePromptTakesEnterAsYesEqualsAsNonStopAndNoStops) {
  std::string file;
  for (int i = 1; i <= 10; ++i) file += "line " + std::to_string(i) + "\r\n";
  // A screen of 4 rows pauses after three lines, so ten lines prompt after 3, 6 and 9 and need
  // three Enters. The q is no answer and leaves the prompt waiting for the equals sign. Enter and
  // then N shows two pages, six lines.
  struct Case {
    const char* keys;
    std::uint8_t result;
    int lines_shown;
  } cases[] = {
      {"\r\r\r", SHOWN, 10}, {"q=", SHOWN, 10}, {"n", ANSWERED_NO, 3}, {"\rN", ANSWERED_NO, 6}};
  for (const Case& c : cases) {
    DoorRig rig("prompt");
    rig.write_file("MENU.ANS", file);
    std::uint8_t result = 99;
    rig.run([&] {
      enter_door_mode(Terminal::ansi);
      exitinfo.screen_length = 4;
      rig.fossil->type(c.keys);
      result = show_text_file("MENU", "", true);
    });
    EXPECT_EQ(result, c.result) << c.keys;
    const std::string& sent = rig.fossil->sent;
    EXPECT_NE(sent.find("line " + std::to_string(c.lines_shown) + "\r\n"), std::string::npos)
        << c.keys;
    EXPECT_EQ(sent.find("line " + std::to_string(c.lines_shown + 1) + "\r\n"), std::string::npos)
        << c.keys;
    EXPECT_NE(sent.find("Continue? [Yes/no/=]"), std::string::npos);
  }
}

TEST(DisplayFiles, HotKeyCutsTheDisplayShortAndAMissingFileIsOne) {
  DoorRig rig("hot");
  std::string big(5000, 'z');
  rig.write_file("BIG.ASC", big);
  rig.run([&] {
    enter_door_mode(Terminal::plain);
    rig.fossil->type("s");
    EXPECT_EQ(show_text_file("BIG", "sS", false), 's');
    // A display cut short by a hot key must not stay marked as running.
    EXPECT_FALSE(display_file_busy());
    EXPECT_EQ(show_text_file("NOPE", "", false), NOT_FOUND);
  });
  EXPECT_LT(rig.fossil->sent.size(), big.size());
}

TEST(DisplayFiles, AHotKeyPressedWhileTheFileIsGoingOutStopsItBetweenBlocks) {
  DoorRig rig("hot_later");
  std::string big(5000, 'z');
  rig.write_file("BIG.ASC", big);
  rig.fossil->on_send = [&] {
    // The key is typed only when the size is exactly 100, so this relies on on_send being called
    // as each byte goes out; a jump past 100 would never type it. Unlike the test above, the key
    // then arrives with the display under way.
    if (rig.fossil->sent.size() == 100) rig.fossil->type("s");
  };
  rig.run([&] {
    enter_door_mode(Terminal::plain);
    EXPECT_EQ(show_text_file("BIG", "sS", false), 's');
  });
  EXPECT_GE(rig.fossil->sent.size(), 100u) << "the display had started";
  EXPECT_LT(rig.fossil->sent.size(), big.size());
}

TEST(DisplayFiles, GraveAccentsInAFileAreTheFilesOwnBytes) {
  DoorRig rig("file_codes");
  // The code's 5 characters and the 75 after it fill a row of 80 columns exactly. Were the code
  // cut out, the caller would see 75 columns while the page count had counted 80.
  std::string text = "`A30:" + std::string(75, 'x') + "\r\nnext\r\n";
  rig.write_file("CODES.ANS", text);
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    // The sent attribute and the screen's own start out equal, so no colour change is due ahead of
    // the text and the bytes sent can be compared with the whole file.
    door_set_sent_attr(0x07);
    crt_set_text_attr(0x07);
    EXPECT_EQ(show_text_file("CODES", "", false), SHOWN);
  });
  // The caller sees the code as text, so the page count is right to count its columns.
  EXPECT_EQ(rig.fossil->sent, text) << "no colour code is cut out";
}

TEST(DisplayFiles, AScreenTooShortToPageShowsTheFileUnpaused) {
  DoorRig rig("short_screen");
  rig.write_file("X.ASC", "1\r\n2\r\n3\r\n");
  rig.run([&] {
    enter_door_mode(Terminal::plain);
    // With 4 rows giving pages of three lines, 0 rows would give less than none. No key is typed,
    // and the exact comparison below leaves no room for a prompt in the output.
    exitinfo.screen_length = 0;
    EXPECT_EQ(show_text_file("X", "", true), SHOWN);
  });
  EXPECT_EQ(rig.fossil->sent, "1\r\n2\r\n3\r\n");
}
