// A shell-out's program on a pseudo-terminal as the window shows it: its colours and text as
// PC cells, keys typed at it, its exit code.
#include "host/pty_console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using Screen = std::array<std::uint8_t, PtyConsole::COLUMNS * PtyConsole::ROWS * 2>;

std::string row_text(const Screen& s, int row) {
  std::string t;
  for (int c = 0; c < PtyConsole::COLUMNS; ++c)
    t.push_back(static_cast<char>(s[(row * 80 + c) * 2]));
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

// Until the program has ended and been reaped, or 30 s have passed: once the pty hangs up a
// pump returns at once, so a count of pumps could run out before the child is reaped.
void run_to_end(PtyConsole& console) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (console.pump(10) && std::chrono::steady_clock::now() < deadline) {
  }
}

TEST(PtyConsole, ShowsColoursAndEndsWithTheExitCode) {
  std::string error;
  auto console = PtyConsole::start(
      {"/bin/sh", "-c", "printf '\\033[31mred\\033[0m \\033[1;44mbright\\033[0m'; exit 4"},
      std::filesystem::temp_directory_path(), error);
  ASSERT_TRUE(console) << error;
  run_to_end(*console);
  Screen s{};
  console->cells(s);
  EXPECT_EQ(row_text(s, 0), "red bright");
  EXPECT_EQ(s[1], 0x04);          // red on black, as a PC has it
  EXPECT_EQ(s[4 * 2 + 1], 0x1F);  // bold white on blue
  EXPECT_TRUE(console->result().started);
  EXPECT_EQ(console->result().code, 4);
}

TEST(PtyConsole, TypedKeysReachTheProgram) {
  std::string error;
  auto console = PtyConsole::start({"/bin/sh", "-c", "read x; echo \"got $x\"; exit 0"},
                                   std::filesystem::temp_directory_path(), error);
  ASSERT_TRUE(console) << error;
  console->pump(50);
  for (char c : std::string("abc")) console->type(static_cast<char32_t>(c), false, false);
  console->press("Enter", false, false);
  run_to_end(*console);
  Screen s{};
  console->cells(s);
  EXPECT_EQ(row_text(s, 0), "abc");  // the terminal's own echo
  EXPECT_EQ(row_text(s, 1), "got abc");
}

TEST(PtyConsole, AProgramThatCannotStartSaysWhy) {
  std::string error;
  auto console = PtyConsole::start({"/no/such/program"}, "/", error);
  EXPECT_FALSE(console);
  EXPECT_FALSE(error.empty());
}

}  // namespace
