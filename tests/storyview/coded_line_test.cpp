// "@X" colour codes as the writer reads them, and the row insert and delete of scrolling.
#include "storyview/coded_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/crt.h"
#include "storyview_support.h"
#include "tests/support/test_machine.h"

namespace {
std::vector<std::uint8_t> pstring(const std::string& s) {
  std::vector<std::uint8_t> p(s.size() + 1);
  p[0] = static_cast<std::uint8_t>(s.size());
  std::copy(s.begin(), s.end(), p.begin() + 1);
  return p;
}

// Row 1 as "text|attributes in hex" for the first `n` cells.
std::string cells(int n) {
  std::string text = screen_row(1).substr(0, n);
  std::string attrs;
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (int c = 1; c <= n; ++c) {
    attrs.push_back(HEX[screen_attr(1, c) >> 4]);
    attrs.push_back(HEX[screen_attr(1, c) & 15]);
    attrs.push_back(' ');
  }
  return text + "|" + attrs;
}
}  // namespace

TEST(CodedLine, ColourCodesAreTakenOutOrShownAsText) {
  struct Case {
    std::string line;
    std::string shown;  // text and attributes of the written cells, starting from attribute 07
    std::uint8_t attr_after;
  };
  const Case cases[] = {
      {"plain", "plain|07 07 07 07 07 ", 0x07},
      {"@X0Fhi@X0Ayo", "hiyo|0F 0F 0A 0A ", 0x0A},
      {"@X15x", "x|15 ", 0x15},
      {"@X8Fab", "@X8Fab|07 07 07 07 07 07 ", 0x07},  // background 8 or 9: ordinary text
      {"@X9Fa", "@X9Fa|07 07 07 07 07 ", 0x07},
      {"@X0ax", "x|00 ", 0x00},                  // lower-case hex counts as 0: black
      {"@Xabx", "x|00 ", 0x00},                  // neither digit: black on black
      {"ab@X0D", "ab|07 07 ", 0x0D},             // a code at the very end writes nothing more
      {"ab@X0", "ab@X0|07 07 07 07 07 ", 0x07},  // too short to be a code
      {"@X01@X0Ez", "z|0E ", 0x0E},              // codes back to back
      {"@X0D@X8F", "@X8F|0D 0D 0D 0D ", 0x0D},
      {"@@X0Fa", "@a|07 0F ", 0x0F},
      {"", "|", 0x07},
  };
  for (const Case& c : cases) {
    TestMachine m;
    crt_init();
    crt_text_colour(7);
    crt_text_background(0);
    crt_goto_xy(1, 1);
    storyview::write_coded_line(pstring(c.line));
    std::size_t n = c.shown.find('|');
    EXPECT_EQ(cells(static_cast<int>(n)), c.shown) << c.line;
    EXPECT_EQ(crt_where_x(), static_cast<int>(n) + 1) << c.line;
    EXPECT_EQ(crt_text_attr(), c.attr_after) << c.line;
  }
}

TEST(CodedLine, TheAttributeCarriesIntoTheNextLine) {
  TestMachine m;
  crt_init();
  crt_goto_xy(1, 1);
  storyview::write_coded_line(pstring("@X0Dname"));
  crt_goto_xy(1, 2);
  storyview::write_coded_line(pstring("more"));
  EXPECT_EQ(screen_attr(2, 1), 0x0D);
}

TEST(CodedLine, ScrollingInsertsAtTheTopOrDeletesTheTopRow) {
  TestMachine m;
  crt_init();
  for (int row = 1; row <= 25; ++row) {
    crt_goto_xy(1, row);
    storyview::write_coded_line(pstring("row " + std::to_string(row)));
  }
  storyview::scroll_in_line(pstring("@X0Enew top"), true);
  EXPECT_EQ(screen_row(1).substr(0, 7), "new top");
  EXPECT_EQ(screen_row(2).substr(0, 5), "row 1");
  EXPECT_EQ(screen_row(25).substr(0, 6), "row 24");
  storyview::scroll_in_line(pstring("new bottom"), false);
  EXPECT_EQ(screen_row(1).substr(0, 5), "row 1");
  EXPECT_EQ(screen_row(24).substr(0, 6), "row 24");
  EXPECT_EQ(screen_row(25).substr(0, 10), "new bottom");
  EXPECT_EQ(screen_attr(25, 1), 0x0E);  // the attribute the top line left
}
