// Screen dumps at chosen virtual times: the option, the names the files get, and dumps that
// show the screen as it was at each moment, in text mode and in mode 13h.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/options.h"
#include "host/screen_dumps.h"
#include "platform/chips/vga.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

TEST(DumpAt, OptionTakesMillisecondsAndNeedsAFileName) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::uint64_t> moments;  // empty: an error
  };
  // The four errors are a time list without any dump file, a value with a unit and a fraction, a
  // list ending in a comma, and an empty list.
  const Case cases[] = {
      {{"--dump-screen=a.png", "--dump-at=1500"}, {1500}},
      {{"--dump-cells=a.bin", "--dump-at=0,250,99999"}, {0, 250, 99999}},
      {{"--dump-at=100"}, {}},
      {{"--dump-screen=a.png", "--dump-at=1.5s"}, {}},
      {{"--dump-screen=a.png", "--dump-at=10,"}, {}},
      {{"--dump-screen=a.png", "--dump-at="}, {}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_options(c.args);
    if (c.moments.empty()) {
      EXPECT_TRUE(std::holds_alternative<std::string>(parsed)) << c.args.back();
    } else {
      // The message is evaluated only when the assertion fails, and then the variant does hold the
      // error text.
      ASSERT_TRUE(std::holds_alternative<LaunchOptions>(parsed)) << std::get<std::string>(parsed);
      EXPECT_EQ(std::get<LaunchOptions>(parsed).dump_at_ms, c.moments);
    }
  }
}

// Only a dot inside the last path component starts an extension: the one in run.1 belongs to a
// folder, and the leading one of .hidden is part of the name. An empty name stays empty.
TEST(DumpAt, TheMomentGoesBeforeTheExtension) {
  EXPECT_EQ(timed_dump_name("shot.png", 1500), "shot-1500.png");
  EXPECT_EQ(timed_dump_name("out/run.1/cells.bin", 0), "out/run.1/cells-0.bin");
  EXPECT_EQ(timed_dump_name("out.d/screen", 7), "out.d/screen-7");
  EXPECT_EQ(timed_dump_name(".hidden", 7), ".hidden-7");
  EXPECT_EQ(timed_dump_name("", 7), "");
}

TEST(DumpAt, EachDumpShowsTheScreenOfItsMoment) {
  fs::path dir = fs::temp_directory_path() / ("quern_dump_at_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    TestMachine m;
    // The moments are given out of order on purpose of the check: both dumps must still come, each
    // at its own time.
    TimedDumps dumps(m.pc(), "test", {20, 10}, (dir / "s.png").string(), (dir / "c.bin").string());
    m->write8(0xB8000, 'A');
    // Waiting to 15 ms passes the first moment while the screen is still in text mode; the mode
    // changes before the second moment at 20 ms.
    m->wait_until(15 * NS_PER_MS);
    Regs r;
    r.ax = 0x0013;
    m->int86(0x10, r);
    // Written after the mode set, which clears the screen. Offset 5 is the sixth pixel of the top
    // row and so byte 5 of the dump.
    m->write8(0xA0000 + 5, 0x42);
    m->wait_until(25 * NS_PER_MS);
  }
  auto bytes = [&](const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  auto text = bytes("c-10.bin");
  // 80 * 25 cells of two bytes. The graphics dump below has 320 * 200 pixels of one byte and 256
  // colours of three.
  ASSERT_EQ(text.size(), 4000u);
  EXPECT_EQ(text[0], 'A');
  auto graphics = bytes("c-20.bin");
  ASSERT_EQ(graphics.size(), 64000u + 768u) << "mode 13h: the pixels, then the DAC";
  EXPECT_EQ(graphics[5], 0x42);
  EXPECT_TRUE(fs::exists(dir / "s-10.png"));
  EXPECT_TRUE(fs::exists(dir / "s-20.png"));
  fs::remove_all(dir);
}
