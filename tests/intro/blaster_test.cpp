// BLASTER parsing: the letters, one- and two-character values, the high channel taking the
// place of the low one, lower case, incomplete values, and the DOS environment.
#include "intro/blaster.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_machine.h"

TEST(Blaster, ValuesAsATable) {
  struct Row {
    const char* value;
    bool found;
    std::uint16_t port_digit, irq, dma;
  };
  // Rows that find nothing keep the settings they started with: 9, 9, 9.
  constexpr Row rows[] = {
      {"A220 I5 D1 T4", true, 2, 5, 1},
      {"A220 I10 D1 H5 T6", true, 2, 10, 5},  // the high channel replaces D1
      {"a240 i7 d3", true, 4, 7, 3},
      {"A220 I5", false, 9, 9, 9},
      {"A220 I15 D0", true, 2, 15, 0},  // I1 takes two characters, D0 one
      {"A220 I5 D1", true, 2, 5, 1},    // D is the second-last character: still read
      {"A220 I5 D", false, 9, 9, 9},    // a letter in last place is never looked at
      {"", false, 9, 9, 9},
      {"T6 D1 I7 A280", true, 8, 7, 1},  // any order
      {"A220 I5 D1 H", true, 2, 5, 1},
      {"A2", false, 9, 9, 9},
      {"A220 IX D1", true, 2, 0, 1},  // a text that is not a number reads as 0
      {"A220 I1 D1", true, 2, 1, 1},  // "1 " read as 1
      {"A220 I5 D13", true, 2, 5, 13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    intro::SbSettings s{9, 9, 9};
    EXPECT_EQ(intro::parse_blaster_value(row.value, s), row.found);
    if (row.found) {
      EXPECT_EQ(s.port_digit, row.port_digit);
      EXPECT_EQ(s.irq, row.irq);
      EXPECT_EQ(s.dma, row.dma);
    } else {
      EXPECT_EQ(s.port_digit, 9);
      EXPECT_EQ(s.irq, 9);
      EXPECT_EQ(s.dma, 9);
    }
  }
}

TEST(Blaster, OnlyTheFirst80CharactersCount) {
  intro::SbSettings s;
  std::string value = "A220 I5" + std::string(73, ' ') + "D1";  // D at index 80
  EXPECT_FALSE(intro::parse_blaster_value(value, s));
  value = "A220 I5" + std::string(71, ' ') + "D1";  // D1 at 78-79
  EXPECT_TRUE(intro::parse_blaster_value(value, s));
}

TEST(Blaster, ReadsTheDosEnvironment) {
  MachineConfig c;
  c.environment = {{"PATH", "C:\\"}, {"BLASTER", "A230 I7 D3 H6"}};
  TestMachine m(c);
  intro::SbSettings s;
  ASSERT_TRUE(intro::parse_blaster(s));
  EXPECT_EQ(s.port_digit, 3);
  EXPECT_EQ(s.irq, 7);
  EXPECT_EQ(s.dma, 6);

  TestMachine without;
  intro::SbSettings untouched{1, 2, 3};
  EXPECT_FALSE(intro::parse_blaster(untouched));
  EXPECT_EQ(untouched.dma, 3);
}
