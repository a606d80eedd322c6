// Damaged S3M files: a module cut at every byte and one with bytes flipped at random must
// load with the loader's report or play, never crash or hang.
#include <gtest/gtest.h>

#include <random>

#include "tests/module/module_fixture.h"

namespace {
// A small module with much for damage to hit: an empty instrument slot between two used ones, a
// looped sample, order markers 254 (skip) and 255 (end), pattern loops, a jump and slides that
// need earlier state.
std::vector<std::uint8_t> sound_module() {
  S3mBuilder b;
  b.song.panning = std::array<std::uint8_t, 32>{0x23, 0x2C, 0x27};
  S3mSampleData looped = square_sample(600, true);
  looped.loop_start = 100;
  b.instruments({square_sample(300), std::nullopt, looped});
  b.orders({0, 254, 1, 0, 255});
  b.put(0, 0, 0, note_cell("C-4", 1, 40, 'A', 3))
      .put(0, 0, 1, note_cell("E-5", 3, S3M_NO_VOLUME, 'H', 0x44))
      .put(0, 1, 2, note_cell("G-3", 3, 20, 'Q', 0x73))
      .put(0, 2, 0, note_cell("C-5", 0, S3M_NO_VOLUME, 'G', 0x10))
      .put(0, 3, 1, fx('S', 0xB0))
      .put(0, 4, 1, fx('S', 0xB1))
      .put(0, 5, 2, note_cell("^^", 0))
      .put(1, 0, 0, note_cell("D-4", 1, 60, 'J', 0x37))
      .put(1, 1, 1, fx('O', 0x02))
      .put(1, 2, 2, fx('C', 0x10));
  return b.build();
}

class DamagedFiles : public ModuleTest {
 protected:
  // Loads and, when that works, plays 400 ticks. Returns the exit code of a failed load.
  std::optional<int> load_and_play(const std::vector<std::uint8_t>& bytes) {
    // Rebuilds the fixture for each input, since one test runs many loads and a failed one must
    // not leave state behind for the next.
    TearDown();
    SetUp();
    write_file("test.s3m", bytes);
    try {
      mod::s3m_load("test.s3m", module_);
    } catch (const ProgramExit& e) {
      return e.code;
    }
    // The player is stopped before the module is freed, so it is not left running on released
    // memory.
    mod::player_init();
    mod::player_start(module_);
    ticks(400);
    mod::player_stop();
    mod::module_free(module_);
    return std::nullopt;
  }
};

TEST_F(DamagedFiles, CutAtEveryByte) {
  const auto whole = sound_module();
  int loaded = 0, failed = 0;
  // Sizes run from 0, an empty file, to one byte short of the whole. A cut may still load, but a
  // refused one must exit with code 100.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
    const auto code = load_and_play(cut);
    if (code) {
      EXPECT_EQ(*code, 100) << "cut at " << size;
      ++failed;
    } else {
      ++loaded;
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_EQ(loaded + failed, static_cast<int>(whole.size()));
}

TEST_F(DamagedFiles, FlippedBytes) {
  const auto whole = sound_module();
  // A fixed seed repeats the same damage on each run with the same library, so a failing round can
  // be found again.
  std::mt19937 random(1234);
  std::uniform_int_distribution<std::size_t> where(0, whole.size() - 1);
  std::uniform_int_distribution<int> value(0, 255), count(1, 12);
  int loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    // Each round starts from the intact bytes, so damage does not add up. A round makes 1 to 12
    // writes, which may hit one byte twice or leave its value as it was.
    auto bytes = whole;
    for (int n = count(random); n > 0; --n)
      bytes[where(random)] = static_cast<std::uint8_t>(value(random));
    if (!load_and_play(bytes)) ++loaded;
  }
  EXPECT_GT(loaded, 100) << "most damage still leaves something to play";
}
}  // namespace
