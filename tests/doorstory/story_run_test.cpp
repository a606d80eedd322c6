// doorstory as a whole, through the launcher on the sim clock: a watcher on interrupt 10h
// sees every mode set, cursor shape and clear screen the program asks the video BIOS for,
// and keeps the screen as it was at that moment. The pages, the sweep's final colours, the
// picture in mode 13h for 3000 ms, the text mode back and cleared, and the exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/doorstory_story.h"
#include "door/door_init.h"
#include "door/text_utils.h"
#include "doorstory/story.h"
#include "host/launcher.h"
#include "platform/chips/vga.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/crt.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::uint8_t, 12> PATTERN = {9, 8, 12, 14, 15, 15, 15, 15, 14, 12, 8, 9};

struct BiosCall {
  VirtualTime time;
  std::uint16_t ax, cx;
  std::vector<std::uint8_t> text;      // the 4000 bytes of text memory before the call
  std::vector<std::uint8_t> graphics;  // mode 13h: the pixels, then the DAC
};

const ProgramInfo DOORSTORY{
    "doorstory",
    "test",
    {crt_init, door::text_utils_init, door::door_init, doorstory::doorstory_init},
    doorstory::doorstory_main,
    0};

struct StoryRun {
  int code = -1;
  std::vector<BiosCall> calls;  // mode sets (AH 0), cursor shapes (1), whole clears (6, AL 0)
  std::vector<std::uint8_t> last_text;
};

StoryRun run_doorstory(const fs::path& dir) {
  StoryRun run;
  LaunchHooks hooks;
  hooks.on_start = [&run](Pc& pc) {
    Machine& m = pc.machine;
    FarPtr bios = m.get_vector(0x10);
    m.set_vector(0x10, m.install_native([&run, &m, &pc, bios](Regs& r) {
      bool clear = r.ah() == 0x06 && r.al() == 0;
      if (r.ah() <= 0x01 || clear) {
        BiosCall c{m.now(), r.ax, r.cx, {}, {}};
        const std::uint8_t* text = m.host_ptr(0xB8000);
        c.text.assign(text, text + 4000);
        if (pc.vga.mode() == 0x13) {
          const std::uint8_t* pixels = m.host_ptr(0xA0000);
          c.graphics.assign(pixels, pixels + 64000);
          const auto& dac = pc.vga.dac();
          c.graphics.insert(c.graphics.end(), dac.begin(), dac.end());
        }
        run.calls.push_back(std::move(c));
      }
      m.call_far(bios, r);
    }));
  };
  hooks.on_exit = [&run](Pc& pc, int code) {
    Machine& m = pc.machine;
    run.code = code;
    const std::uint8_t* text = m.host_ptr(0xB8000);
    run.last_text.assign(text, text + 4000);
  };
  launch(DOORSTORY, {"--display=none", "--clock=sim", "--dir=" + dir.string()}, hooks);
  return run;
}

// The page the story lines leave: each line's characters from column 2, the pattern on
// columns 3-14 and light blue on the rest of the line; rows without a line blank.
void expect_page(const std::vector<std::uint8_t>& text, int first_line,
                 const std::vector<int>& rows, const std::string& page) {
  std::vector<bool> used(26, false);
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const auto& line = doorstory_story.at(static_cast<std::size_t>(first_line) - 1 + n);
    int y = rows[n], length = line[0];
    used[static_cast<std::size_t>(y)] = true;
    std::string want, got;
    for (int c = 1; c <= 80; ++c) {
      char ch = c >= 2 && c <= length + 1 ? static_cast<char>(line[static_cast<std::size_t>(c - 1)])
                                          : ' ';
      want.push_back(ch);
      got.push_back(static_cast<char>(text[((y - 1) * 80 + c - 1) * 2]));
      std::uint8_t attr = text[((y - 1) * 80 + c - 1) * 2 + 1];
      if (c >= 3 && c <= 14) {
        EXPECT_EQ(attr, PATTERN[static_cast<std::size_t>(c - 3)])
            << page << " row " << y << " col " << c;
      } else if (c <= length + 12) {
        EXPECT_EQ(attr, 9) << page << " row " << y << " col " << c;
      }
    }
    EXPECT_EQ(got, want) << page << " row " << y;
  }
  for (int y = 1; y <= 25; ++y) {
    if (used[static_cast<std::size_t>(y)]) continue;
    for (int c = 1; c <= 80; ++c)
      EXPECT_EQ(text[((y - 1) * 80 + c - 1) * 2], ' ') << page << " row " << y << " col " << c;
  }
}

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(DoorstoryRun, ThreePagesAndThePictureFromStartToEnd) {
  fs::path dir = fs::path(QUERN_BINARY_DIR) / "doorstory" / "release" / "with-data";
  std::vector<std::uint8_t> picture = read_bytes(dir / "quernaxe.dat");
  ASSERT_GT(picture.size(), 768u);
  StoryRun run = run_doorstory(dir);
  EXPECT_EQ(run.code, 0);

  // What the program asked of the video BIOS, in order.
  std::vector<std::uint16_t> asked;
  for (const BiosCall& c : run.calls)
    asked.push_back(c.ax >> 8 == 0x01 ? static_cast<std::uint16_t>(0x0100 | (c.cx >> 8)) : c.ax);
  const std::vector<std::uint16_t> want = {
      0x0600,  // clear
      0x0120,  // hidden cursor (start line 32)
      0x0106,  // page 1 swept; normal cursor (6-7)
      0x0013,  // mode 13h: the picture
      0x0003,  // back to text
      0x0600,  // cleared
      0x0120,  // hidden cursor
      0x0600,  // page 2 swept; cleared
      0x0106,  // page 3 swept; normal cursor
  };
  ASSERT_EQ(asked, want);

  expect_page(run.calls[3].text, 1, {2, 3, 5, 6, 7, 8, 9}, "page 1");
  expect_page(run.calls[7].text, 8, {2, 3, 4, 5, 6, 8, 10, 11, 12, 14, 15, 16, 19}, "page 2");
  expect_page(run.last_text, 21, {2, 3, 5, 8, 9}, "page 3");
  for (std::size_t i = 0; i < 4000; i += 2)
    EXPECT_EQ(run.calls[6].text[i], ' ') << "the text screen is clear after the picture";

  // The picture stays up 3000 ms, in the file's colours (6 bits of each 8) all the while
  // (the load itself costs the I/O time of 768 palette writes and one file read)
  VirtualTime shown_for = run.calls[4].time - run.calls[3].time;
  EXPECT_GE(shown_for, 3000 * NS_PER_MS);
  EXPECT_LT(shown_for, 3005 * NS_PER_MS);
  const std::vector<std::uint8_t>& shown = run.calls[4].graphics;
  ASSERT_EQ(shown.size(), 64000u + 768u);
  for (std::size_t i = 0; i < 768; ++i)
    ASSERT_EQ(shown[64000 + i], picture[picture.size() - 768 + i] >> 2) << "DAC byte " << i;
  std::size_t distinct = 0;
  std::vector<bool> seen(256, false);
  for (std::size_t i = 0; i < 64000; ++i)
    if (!seen[shown[i]]) seen[shown[i]] = true, ++distinct;
  EXPECT_GT(distinct, 100u) << "a picture, not an empty screen";
}

TEST(DoorstoryRun, NoPictureAnywhereEndsWithRunTimeError2) {
  fs::path dir = fs::temp_directory_path() / "quern_doorstory_nopicture";
  fs::remove_all(dir);
  fs::create_directories(dir);
  StoryRun run = run_doorstory(dir);
  EXPECT_EQ(run.code, 2);
  fs::remove_all(dir);
}
