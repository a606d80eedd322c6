// The screen memory dump: text cells in text mode, and in mode 13h the pixels and the DAC,
// so a dumped picture carries its own colours.
#include "host/screen_dumps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
