// The song set-up the tools share: a file it cannot take comes back as the check that failed
// and where, and each kind of failure is worded in the tools' terms; a song that loads plays.
#include "module/s3m2wav/song_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "module/module.h"
#include "module/player.h"
#include "sound/offline_output.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t HEADER = 96;  // the S3M header's size; the order list follows it

std::uint16_t le16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

struct Case {
  const char* name;
  // Writes the file (or folder) to open and returns the reason expected for it.
  std::function<std::string(const fs::path& file, SongSettings& settings)> make;
  SongProblem problem;
};

}  // namespace

TEST(SongSetup, EveryKindOfFailureSaysWhichCheckFailedAndWhere) {
  ScratchDir dir("song_setup");
  const std::vector<std::uint8_t> song = S3mBuilder().build();
  const Case cases[] = {
      {"missing",
       [](const fs::path&, SongSettings&) {
         return std::string("cannot be read: No such file or directory");
       },
       SongProblem::unreadable},
      {"folder",
       [](const fs::path& f, SongSettings&) {
         fs::create_directory(f);
         return std::string("is a directory");
       },
       SongProblem::is_directory},
      {"fifo",
       [](const fs::path& f, SongSettings&) {
         EXPECT_EQ(::mkfifo(f.c_str(), 0600), 0);
         return std::string("cannot be read: not a regular file");
       },
       SongProblem::not_a_file},
      {"wave",  // a RIFF header where a module's would be
       [](const fs::path& f, SongSettings&) {
         std::vector<std::uint8_t> riff(64, 0);
         std::copy_n("RIFF\x24\0\0\0WAVEfmt ", 16, riff.begin());
         write_bytes(f, riff);
         return std::string("not an S3M module (no SCRM signature)");
       },
       SongProblem::no_signature},
      {"stub",  // too short to hold the signature: the loader's cut is not the news
       [&](const fs::path& f, SongSettings&) {
         write_bytes(f, cut(song, 20));
         return std::string("not an S3M module (no SCRM signature)");
       },
       SongProblem::no_signature},
      {"cut_in_orders",
       [&](const fs::path& f, SongSettings&) {
         S3mBuilder b;
         b.orders({0, 0, 0, 0, 0, 0, 0, 0});
         write_bytes(f, cut(b.build(), HEADER + 3));
         return "cut short at byte " + std::to_string(HEADER + 3) +
                " (the order list needs 8 bytes from byte " + std::to_string(HEADER) + ")";
       },
       SongProblem::cut_short},
      {"cut_in_pattern",
       [&](const fs::path& f, SongSettings&) {
         S3mBuilder b;
         for (int row = 0; row < 64; ++row) b.put(0, row, 0, note_cell("C-4", 1, 64));
         std::vector<std::uint8_t> bytes = b.build();
         // The pattern's parapointer follows the order list and the instruments' ones.
         const std::size_t orders = le16_at(bytes, 0x20), instruments = le16_at(bytes, 0x22);
         const std::size_t at = std::size_t{le16_at(bytes, HEADER + orders + 2 * instruments)} * 16;
         const std::size_t packed = le16_at(bytes, at) - 2u;
         write_bytes(f, cut(bytes, at + 2 + 10));
         return "cut short at byte " + std::to_string(at + 12) + " (pattern 0 needs " +
                std::to_string(packed) + " bytes from byte " + std::to_string(at + 2) + ")";
       },
       SongProblem::cut_short},
      {"not_arranged",
       [](const fs::path& f, SongSettings&) {
         S3mBuilder b;
         b.orders({255});
         b.write(f);
         return std::string("has no order to play (\"Scream Tracker ]i[ module not arranged.\")");
       },
       SongProblem::not_arranged},
      {"heap",  // a 60000-byte sample's load buffer in a 64 KiB heap beside the card's buffer
       [](const fs::path& f, SongSettings& s) {
         S3mBuilder b;
         b.instruments({square_sample(60000)});
         b.write(f);
         s.heap_kib = 64;
         s.ems_kib = 0;
         return std::string(
             "does not fit the PC's 64 KiB heap (sample 1 needs a block of 60000 bytes)");
       },
       SongProblem::conventional_memory},
      {"ems",  // the whole file must fit in expanded memory before anything is read
       [](const fs::path& f, SongSettings& s) {
         S3mBuilder b;
         b.instruments({square_sample(40000)});
         b.write(f);
         s.ems_kib = 32;
         return "does not fit the PC's 32 KiB of expanded memory (the file needs " +
                std::to_string(fs::file_size(f)) + " bytes)";
       },
       SongProblem::expanded_memory},
      {"a_name_longer_than_dos_takes_0123456789_0123456789_0123456789_0123456789_0123456789",
       [&](const fs::path& f, SongSettings&) {
         write_bytes(f, song);
         return std::string("DOS cannot open it: DOS error 2 (file not found)");
       },
       SongProblem::dos_error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.path() / (std::string(c.name) + ".s3m");
    SongSettings settings;
    const std::string reason = c.make(file, settings);
    SongLoadFailure failure;
    std::unique_ptr<SongSetup> set_up = SongSetup::open(file, settings, failure);
    ASSERT_EQ(set_up, nullptr);
    EXPECT_EQ(failure.problem, c.problem);
    EXPECT_EQ(describe_load_failure(failure), reason);
  }
}

// As root the permission bits do not keep a reader out.
TEST(SongSetup, AFileTheHostMayNotReadSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScratchDir dir("song_setup");
  const fs::path file = dir.path() / "locked.s3m";
  S3mBuilder().write(file);
  fs::permissions(file, fs::perms::none);
  SongLoadFailure failure;
  EXPECT_EQ(SongSetup::open(file, {}, failure), nullptr);
  EXPECT_EQ(describe_load_failure(failure), "cannot be read: Permission denied");
}

// A song that loads is ready to play: its channels open, the player on its first order, and
// the card's output mixing as soon as it is asked.
TEST(SongSetup, ALoadedSongPlaysAndAnotherCanFollowIt) {
  ScratchDir dir("song_setup");
  S3mBuilder b;
  b.song.name = "set up";
  b.put(0, 0, 0, note_cell("C-4", 1, 64));
  b.put(0, 0, 3, note_cell("E-4", 1, 64));
  b.write(dir.path() / "song.s3m");
  for (int round = 0; round < 2; ++round) {
    SongLoadFailure failure;
    SongSettings settings;
    settings.rate = 22050;
    auto song = SongSetup::open(dir.path() / "song.s3m", settings, failure);
    ASSERT_NE(song, nullptr) << describe_load_failure(failure);
    EXPECT_EQ(song->name(), "set up");
    EXPECT_EQ(song->channels(), 4);
    EXPECT_EQ(song->order_count(), 1);
    std::uint64_t ticks = 0;
    song->output().set_tick_callback([&]() -> sound::Status {
      ++ticks;
      return mod::player_tick();
    });
    const auto audio = song->output().render(2205);
    ASSERT_EQ(audio.size(), 2205u * 4);
    EXPECT_GE(ticks, 4u);  // 50 ticks a second at tempo 125
    int loud = 0;
    for (std::int16_t v : sound::decode_stereo16(audio, settings.mode)) loud += std::abs(v) > 1000;
    EXPECT_GT(loud, 1000);
  }
}
