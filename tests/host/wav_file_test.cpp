// WAV files written whole or not at all: the target keeps what it held until commit, a file
// never committed (a failure, a signal that ends the process) leaves no trace, a link keeps
// being a link, and a device is written directly.
#include "host/wav_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

TEST(WavFile, TheTargetKeepsItsOldBytesUntilTheNewFileIsWhole) {
  for (const bool old_file : {false, true}) {
    SCOPED_TRACE(old_file ? "over an old file" : "a new file");
    ScratchDir dir("wav_file");
    const fs::path target = dir.path() / "out.wav";
    if (old_file) {
      put(target, "an earlier render");
      fs::permissions(target,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    WavFile file(target);
    ASSERT_TRUE(file.is_open()) << std::strerror(file.error());
    EXPECT_NE(file.path(), target);
    EXPECT_EQ(file.path().parent_path(), target.parent_path());  // beside it: a rename, no copy
    EXPECT_EQ(file.write(bytes_of("RIFF....rest")), 0);
    EXPECT_EQ(file.write_at(bytes_of("1234"), 4), 0);
    EXPECT_EQ(fs::exists(target), old_file);
    if (old_file) {
      EXPECT_EQ(contents(target), "an earlier render");
    }
    EXPECT_EQ(file.commit(), 0);
    EXPECT_EQ(contents(target), "RIFF1234rest");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out.wav"});
    if (old_file) {
      EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
  }
}

TEST(WavFile, AFileNeverCommittedLeavesNothingBehind) {
  ScratchDir dir("wav_file");
  const fs::path target = dir.path() / "out.wav";
  put(target, "an earlier render");
  {
    WavFile file(target);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(file.write(bytes_of("half a render")), 0);
  }
  EXPECT_EQ(contents(target), "an earlier render");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"out.wav"});
  WavFile nowhere(dir.path() / "no such folder" / "out.wav");
  EXPECT_FALSE(nowhere.is_open());
  EXPECT_EQ(nowhere.error(), ENOENT);
  EXPECT_EQ(nowhere.commit(), ENOENT);
}

// A signal that would end the process ends it, and its temporary file goes with it. (The test
// program leaves these signals at their default.)
TEST(WavFile, ASignalThatEndsTheProcessTakesTheTemporaryFileAlong) {
  ScratchDir dir("wav_file");
  const fs::path target = dir.path() / "out.wav";
  put(target, "an earlier render");
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WavFile file(target);
      (void)file.write(bytes_of("half a render"));
      ::raise(sig);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    EXPECT_EQ(contents(target), "an earlier render");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out.wav"});
  }
}

TEST(WavFile, ThroughASymbolicLinkTheFileItNamesIsReplaced) {
  ScratchDir dir("wav_file");
  fs::create_directory(dir.path() / "renders");
  const fs::path real = dir.path() / "renders" / "song.wav";
  put(real, "old");
  fs::create_symlink(real, dir.path() / "latest.wav");
  WavFile file(dir.path() / "latest.wav");
  ASSERT_TRUE(file.is_open());
  EXPECT_EQ(file.path().parent_path(), real.parent_path());
  EXPECT_EQ(file.write(bytes_of("new")), 0);
  EXPECT_EQ(file.commit(), 0);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "latest.wav"));
  EXPECT_EQ(contents(real), "new");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"latest.wav", "renders"}));
  // A link to a file not made yet: the file is made through it.
  fs::create_symlink(dir.path() / "renders" / "next.wav", dir.path() / "next.wav");
  WavFile next(dir.path() / "next.wav");
  ASSERT_TRUE(next.is_open());
  EXPECT_EQ(next.write(bytes_of("next")), 0);
  EXPECT_EQ(next.commit(), 0);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "next.wav"));
  EXPECT_EQ(contents(dir.path() / "renders" / "next.wav"), "next");
}

// A device cannot be renamed over: it is written as it is, and its failure comes back.
TEST(WavFile, ADeviceIsWrittenDirectly) {
  WavFile null("/dev/null");
  ASSERT_TRUE(null.is_open());
  EXPECT_EQ(null.path(), fs::path("/dev/null"));
  EXPECT_EQ(null.write(bytes_of("RIFF")), 0);
  EXPECT_EQ(null.commit(), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  WavFile full("/dev/full");
  ASSERT_TRUE(full.is_open());
  EXPECT_EQ(full.write(bytes_of("RIFF")), ENOSPC);
}

TEST(WavFile, TheHeaderDescribesItsAudio) {
  const auto h = wav_header(22050, 1, 8, 1000);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
  auto le32 = [&](std::size_t at) {
    return std::uint32_t{h[at]} | h[at + 1] << 8 | h[at + 2] << 16 |
           static_cast<std::uint32_t>(h[at + 3]) << 24;
  };
  EXPECT_EQ(le32(4), 1036u);
  EXPECT_EQ(le32(24), 22050u);
  EXPECT_EQ(le32(28), 22050u);  // bytes a second: one channel of 8 bits
  EXPECT_EQ(h[32], 1);          // block
  EXPECT_EQ(h[34], 8);
  EXPECT_EQ(le32(40), 1000u);
  const auto riff = wav_riff_size(1000), data = wav_data_size(1000);
  EXPECT_TRUE(std::equal(riff.begin(), riff.end(), h.begin() + 4));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), h.begin() + 40));
}
