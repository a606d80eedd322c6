// The streaming WAV writer: the file holds the header with the right sizes and every byte in
// order, however the audio came (appended, or filled into its buffer in uneven pieces), whether
// it fitted one buffer or many, and whoever wrote it (the caller, the writer thread, or the one
// and then the other); a file that cannot be written says why, either way.
#include "module/s3m2wav/wav_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>

#include "tests/support/scratch_dir.h"

namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Bytes that differ from their neighbours and do not repeat with the buffer size.
std::uint8_t pattern(std::size_t i) {
  return static_cast<std::uint8_t>(i * 7 + i / 251);
}

TEST(WavWriter, HoldsEveryByteInOrderWithItsSizesHoweverTheAudioCame) {
  struct Case {
    const char* name;
    std::size_t bytes;
    std::size_t piece;  // 0: one append of everything
    bool through_buffer;
  };
  constexpr std::size_t BUFFER = 256 * 1024;
  constexpr std::size_t PAST_THE_CALLER = WavWriter::THREAD_AFTER_BYTES + 3 * BUFFER + 7;
  for (const WriterThread thread :
       {WriterThread::when_it_pays, WriterThread::when_long, WriterThread::never})
    for (const Case& c :
         {Case{"empty", 0, 0, false}, Case{"short append", 1764, 0, false},
          Case{"short pieces", 1764, 100, true}, Case{"one buffer exactly", BUFFER - 44, 0, false},
          Case{"long append", 3 * BUFFER + 5, 0, false},
          Case{"quarter seconds", 9 * BUFFER + 1000, 44100, true},
          Case{"pieces longer than a buffer", 3 * BUFFER, BUFFER + 12, true},
          Case{"appended pieces", 5 * BUFFER + 3, 70001, false},
          Case{"past what the caller writes", PAST_THE_CALLER, 44100, true}}) {
      const std::string name =
          std::string(c.name) + " (thread " + std::to_string(static_cast<int>(thread)) + ")";
      ScratchDir dir("wav_writer");
      const auto path = dir.path() / "out.wav";
      {
        WavWriter w(path, 44100, 2, 16, thread);
        std::size_t done = 0;
        while (done < c.bytes) {
          const std::size_t n = c.piece == 0 ? c.bytes : std::min(c.piece, c.bytes - done);
          if (c.through_buffer) {
            std::vector<std::uint8_t>& b = w.buffer(n);
            const std::size_t capacity = b.capacity();
            for (std::size_t i = 0; i < n; ++i) b.push_back(pattern(done + i));
            if (n <= BUFFER - 44) {
              EXPECT_EQ(b.capacity(), capacity) << name << ": it grew";
            }
          } else {
            std::vector<std::uint8_t> piece(n);
            for (std::size_t i = 0; i < n; ++i) piece[i] = pattern(done + i);
            w.append(piece);
          }
          done += n;
        }
        ASSERT_TRUE(w.finish()) << name << ": " << w.error();
      }
      const std::vector<std::uint8_t> f = file_bytes(path);
      ASSERT_EQ(f.size(), 44 + c.bytes) << name;
      EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF") << name;
      EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data") << name;
      EXPECT_EQ(le32(f, 4), 36 + c.bytes) << name;
      EXPECT_EQ(le32(f, 40), c.bytes) << name;
      EXPECT_EQ(le32(f, 24), 44100u) << name;
      for (std::size_t i = 0; i < c.bytes; ++i)
        ASSERT_EQ(f[44 + i], pattern(i)) << name << " at byte " << i;
    }
}

TEST(WavWriter, AFileThatCannotBeWrittenFailsWithItsReason) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const WriterThread thread : {WriterThread::when_long, WriterThread::never})
    for (const std::size_t bytes : {std::size_t{1000}, std::size_t{2 * 1024 * 1024}}) {
      WavWriter w("/dev/full", 22050, 1, 8, thread);
      std::vector<std::uint8_t> piece(bytes, 0x80);
      w.append(piece);
      EXPECT_FALSE(w.finish()) << bytes;
      EXPECT_EQ(w.error(), ENOSPC) << bytes;
    }
  // A file that takes the first part and then fails: past the caller's part the failure comes
  // to the writer thread (when_long), or to the caller (never).
  ScratchDir dir("wav_writer");
  const std::uint64_t limit = WavWriter::THREAD_AFTER_BYTES + 256 * 1024;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limit) GTEST_SKIP() << "file size limit";
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  for (const WriterThread thread : {WriterThread::when_long, WriterThread::never}) {
    rlimit small = saved;
    small.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    WavWriter w(dir.path() / "limited.wav", 44100, 2, 16, thread);
    std::size_t done = 0;
    while (done < 2 * limit && w.ok()) {
      std::vector<std::uint8_t>& b = w.buffer(44100);
      b.insert(b.end(), 44100, 0x11);
      done += 44100;
    }
    EXPECT_FALSE(w.finish()) << static_cast<int>(thread);
    EXPECT_EQ(w.error(), EFBIG) << static_cast<int>(thread);
    EXPECT_LT(done, 2 * limit) << static_cast<int>(thread) << ": the failure was not seen";
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  }
  std::signal(SIGXFSZ, old_handler);
  WavWriter nowhere(dir.path() / "no such folder" / "out.wav", 22050, 1, 8);
  EXPECT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error(), ENOENT);
  EXPECT_FALSE(nowhere.finish());
}

}  // namespace
