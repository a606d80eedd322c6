// The story and credits the program carries keep the layout the viewer depends on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/runtime/crt.h"
#include "storyview/coded_line.h"
#include "storyview/storyview.h"
#include "tests/support/test_machine.h"

namespace {
// Cuts at each CR and swallows the byte after it, LF or not. A lone CR, a lone LF or text after
// the last CR LF clears every_crlf, and such a tail is not returned as a line.
std::vector<std::string> split_crlf(std::span<const std::uint8_t> text, bool& every_crlf) {
  std::vector<std::string> lines;
  std::string line;
  every_crlf = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') every_crlf = false;
      lines.push_back(line);
      line.clear();
      ++i;
    } else if (text[i] == '\n') {
      every_crlf = false;
    } else {
      line.push_back(static_cast<char>(text[i]));
    }
  }
  if (!line.empty()) every_crlf = false;  // the last line too ends in CR LF
  return lines;
}
}  // namespace

TEST(StoryContent, SizeLinesAndColourCodes) {
  TestMachine m;
  crt_init();
  storyview::storyview_init();
  std::span<const std::uint8_t> text = storyview::story_text();
  EXPECT_EQ(text.size(), 14565u);
  bool every_crlf = false;
  std::vector<std::string> lines = split_crlf(text, every_crlf);
  EXPECT_TRUE(every_crlf);
  ASSERT_EQ(lines.size(), 173u);

  const std::set<char> foregrounds = {'5', '7', '9', 'A', 'D', 'F'};
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    ASSERT_LE(line.size(), 255u);
    for (std::size_t i = line.find("@X"); i != std::string::npos; i = line.find("@X", i + 1)) {
      ASSERT_LT(i + 3, line.size()) << "line " << k + 1;
      EXPECT_EQ(line[i + 2], '0') << "line " << k + 1;
      EXPECT_TRUE(foregrounds.contains(line[i + 3])) << "line " << k + 1;
    }
    // What the viewer shows: the cursor ends in column 80 after 79 characters.
    std::vector<std::uint8_t> s(1, static_cast<std::uint8_t>(line.size()));
    s.insert(s.end(), line.begin(), line.end());
    crt_goto_xy(1, 25);
    storyview::write_coded_line(s);
    EXPECT_EQ(crt_where_x(), 80) << "line " << k + 1;
    EXPECT_EQ(crt_where_y(), 25) << "line " << k + 1;
  }
  EXPECT_EQ(lines[0].find_first_not_of(
                ' ', lines[0].rfind("@X") == std::string::npos ? 0 : lines[0].rfind("@X") + 4),
            std::string::npos)
      << "the first line, never shown, is blank";
}

TEST(StoryContent, CreditsAreThirteenFullLinesAndAShortOne) {
  TestMachine m;
  storyview::storyview_init();
  // The frame is drawn in code page 437's box lines, one byte each as the screen takes them
  // (B3h-DAh), never in UTF-8 or in ASCII's + - |.
  auto box_line = [](std::uint8_t c) { return c >= 0xB3 && c <= 0xDA; };
  for (int k = 0; k < storyview::CREDITS_LINES; ++k) {
    std::span<const std::uint8_t> line = storyview::credits_line(k);
    EXPECT_EQ(line.size(), storyview::CREDITS_SLOT);
    EXPECT_EQ(line[0], k < 13 ? 79 : 41) << "credits line " << k + 1;
    if (k < 13) {
      EXPECT_TRUE(box_line(line[1]) && box_line(line[79])) << "credits line " << k + 1;
    }
  }
  EXPECT_EQ(storyview::credits_line(0)[1], 0xC9);    // top left corner
  EXPECT_EQ(storyview::credits_line(12)[79], 0xBC);  // bottom right corner
}
