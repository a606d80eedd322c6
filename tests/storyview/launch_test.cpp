// storyview as a person starts it: through the launcher with a --mouse script on the sim
// clock, in a folder that already holds a file called temp.dat.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "content/storyview_credits.h"
#include "host/launcher.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/crt.h"
#include "screenfx/screenfx.h"
#include "storyview/storyview.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

TEST(StoryviewThroughTheLauncher, MouseScriptReadsOnQuitsAndLeavesTheUsersFileAlone) {
  ScratchDir scratch("storyview_launch");
  const fs::path& dir = scratch.path();
  const std::string users = "a file of the user's own\r\n";
  { std::ofstream(dir / "temp.dat", std::ios::binary) << users; }

  // After the 3 s pause the story fades in and rewinds; the pointer then rests on the bottom
  // row for a second (the story moves on) and both buttons leave.
  const std::string mouse =
      "--mouse=move 40,12; wait 6s; move 40,25; wait 1s; move 40,12; "
      "wait 500ms; buttons both";
  std::string first_row;
  LaunchHooks hooks;
  hooks.on_exit = [&](Pc& pc, int) {
    Machine& m = pc.machine;
    const std::uint8_t* screen = m.host_ptr(std::uint32_t{TEXT_SEGMENT} << 4);
    for (int c = 0; c < 79; ++c) first_row.push_back(static_cast<char>(screen[c * 2]));
  };
  ProgramInfo program{"storyview",
                      "test",
                      {crt_init, screenfx::screenfx_init, storyview::storyview_init},
                      storyview::storyview_main,
                      USES_MOUSE | USES_KEYBOARD};
  EXPECT_EQ(
      launch(program, {"--display=none", "--clock=sim", "--dir=" + dir.string(), mouse}, hooks), 0);

  std::string credits(storyview_credits.begin(), storyview_credits.end());
  EXPECT_EQ(first_row, credits.substr(0, 79));  // the credits screen is up
  EXPECT_EQ(read_file(dir / "temp.dat"), users);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "no scratch file is left behind";
}
