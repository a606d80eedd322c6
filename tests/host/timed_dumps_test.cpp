// --dump-at: the moments it takes and the names of the files it writes.
#include "host/timed_dumps.h"

#include <gtest/gtest.h>

TEST(TimedDumps, MomentsAndNames) {
  auto times = parse_dump_times("4s,500ms,1.5s");
  ASSERT_TRUE(std::holds_alternative<std::vector<VirtualTime>>(times));
  // The moments come back in ascending order, not as typed: 4s is given first and ends up last.
  EXPECT_EQ(std::get<std::vector<VirtualTime>>(times),
            (std::vector<VirtualTime>{500 * NS_PER_MS, 1500 * NS_PER_MS, 4000 * NS_PER_MS}));
  // One bad item fails the whole list: "2s," yields the string alternative although its 2s is
  // valid.
  for (const char* bad : {"", "2", "xs", "2s,", "-1s", "1.5.5s"})
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_dump_times(bad))) << bad;
  EXPECT_EQ(dump_name_at("out/cells.bin", 2000 * NS_PER_MS), "out/cells-2000ms.bin");
  EXPECT_EQ(dump_name_at("screen.png", 500 * NS_PER_MS), "screen-500ms.png");
}
