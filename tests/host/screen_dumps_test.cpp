// The screen memory dump: text cells in text mode, and in mode 13h the pixels and the DAC,
// so a dumped picture carries its own colours; the screenshot a key takes, its name and file.
#include "host/screen_dumps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/png_writer.h"
#include "host/vga_render.h"
#include "platform/pc.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

TEST(ScreenDumps, TextCellsOrThePictureWithItsPalette) {
  ScratchDir dir("screen_dumps");
  TestMachine m;
  auto bytes = [&](const char* name) {
    std::ifstream in(dir.path() / name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  m->write8(0xB8000, 'A');
  write_screen_dumps(m.pc(), "test", "", (dir.path() / "text.bin").string());
  auto text = bytes("text.bin");
  ASSERT_EQ(text.size(), 4000u);
  EXPECT_EQ(text[0], 'A');

  Regs r;
  r.ax = 0x0013;
  m->int86(0x10, r);
  m->write8(0xA0000 + 5, 0x42);
  m->out8(0x3C8, 0x42);  // DAC colour 42h := 1, 2, 63
  for (std::uint8_t v : {1, 2, 63}) m->out8(0x3C9, v);
  write_screen_dumps(m.pc(), "test", (dir.path() / "s.png").string(),
                     (dir.path() / "picture.bin").string());
  auto picture = bytes("picture.bin");
  ASSERT_EQ(picture.size(), 64000u + 768u);
  EXPECT_EQ(picture[5], 0x42);
  EXPECT_EQ(picture[64000 + 3 * 0x42 + 2], 63);
  EXPECT_TRUE(fs::exists(dir.path() / "s.png"));
}

// Named after the program and the local time, never over an earlier one; the file is the
// screen as the display shows it.
TEST(ScreenDumps, AScreenshotIsAPngNamedAfterTheProgramAndTheTime) {
  ScratchDir dir("screenshots");
  TestMachine m;
  m->write8(0xB8000, 0xDB);
  m->write8(0xB8001, 0x4E);
  std::tm noon{};
  noon.tm_year = 2027 - 1900;
  noon.tm_mon = 0;
  noon.tm_mday = 3;
  noon.tm_hour = 12;
  noon.tm_min = 34;
  noon.tm_sec = 56;
  noon.tm_isdst = -1;
  const std::time_t when = std::mktime(&noon);
  const fs::path first = dir.path() / "scroller-20270103-123456.png";
  EXPECT_EQ(screenshot_path(dir.path(), "scroller", when), first);
  auto written = write_screenshot(m.pc(), "scroller", dir.path(), when);
  ASSERT_TRUE(std::holds_alternative<fs::path>(written)) << std::get<std::string>(written);
  EXPECT_EQ(std::get<fs::path>(written), first);
  auto again = write_screenshot(m.pc(), "scroller", dir.path(), when);
  ASSERT_TRUE(std::holds_alternative<fs::path>(again));
  EXPECT_EQ(std::get<fs::path>(again), dir.path() / "scroller-20270103-123456-2.png");
  EXPECT_EQ(screenshot_path(dir.path(), "scroller", when),
            dir.path() / "scroller-20270103-123456-3.png");

  Image image;
  render_vga(vga_view(m.pc()), m->now(), image);
  const std::vector<std::uint8_t> expected = encode_png(image.width, image.height, image.rgb);
  std::ifstream in(first, std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), expected);

  auto refused = write_screenshot(m.pc(), "scroller", dir.path() / "no" / "such", when);
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_NE(std::get<std::string>(refused).find("no/such"), std::string::npos)
      << std::get<std::string>(refused);
}
