// The story lines the program carries keep every rule the sweep and the pages rely on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "content/doorstory_story.h"

// Holds each stored line to the limits on length, blanks and characters, and judges the totals for
// the whole set after the loop.
TEST(StoryLines, CountsLengthsAndBlanks) {
  ASSERT_EQ(doorstory_story.size(), 25u);
  std::set<std::string> distinct;
  int two_blank_endings = 0;
  for (std::size_t n = 0; n < doorstory_story.size(); ++n) {
    const auto& line = doorstory_story[n];
    // Byte 0 is the length, so the text starts at byte 1.
    std::string text(line.begin() + 1, line.begin() + 1 + line[0]);
    SCOPED_TRACE("line " + std::to_string(n + 1) + ": \"" + text + "\"");
    EXPECT_GE(text.size(), 23u);
    EXPECT_LE(text.size(), 72u);
    std::size_t lead = text.find_first_not_of(' ');
    ASSERT_NE(lead, std::string::npos);
    EXPECT_EQ(lead, n < 2 ? 15u : 12u);
    // For "ab " this is 3 - 1 - 1 = 1; the assertion above rules out a line of blanks alone.
    std::size_t trail = text.size() - 1 - text.find_last_not_of(' ');
    EXPECT_TRUE(trail == 1 || trail == 2);
    if (trail == 2) ++two_blank_endings;
    for (char c : text) EXPECT_TRUE(c >= ' ' && c <= '~');
    distinct.insert(text);
  }
  EXPECT_EQ(two_blank_endings, 1);
  EXPECT_EQ(distinct.size(), 25u);
}
