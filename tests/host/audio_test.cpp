// The audio ring between the machine's thread and the audio thread, and the WAV writer.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/audio_ring.h"
#include "host/wav_sink.h"
#include "tests/support/scratch_dir.h"

// Pushes and pops count frames of two samples, while the vectors are indexed by sample; that is
// why 8 popped frames are compared as 16 values.
TEST(AudioRing, WrapsAroundAndNeverOverfills) {
  AudioRing ring(5);  // rounded up to 8 frames
  EXPECT_EQ(ring.capacity(), 8u);
  auto frames = [](int first, int count) {  // frame n holds the samples n and -n
    std::vector<std::int16_t> v;
    for (int n = first; n < first + count; ++n)
      v.insert(v.end(), {static_cast<std::int16_t>(n), static_cast<std::int16_t>(-n)});
    return v;
  };
  auto f = frames(0, 6), g = frames(100, 10);
  std::vector<std::int16_t> out(20);
  // Six frames in and four out leave frames 4 and 5 queued near the end of the 8 places, so the
  // next push has to continue at the beginning of the ring.
  EXPECT_EQ(ring.push(f.data(), 6), 6u);
  EXPECT_EQ(ring.pop(out.data(), 4), 4u);
  EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 8), frames(0, 4));
  EXPECT_EQ(ring.push(g.data(), 10), 6u);  // two frames still queued: only six fit
  EXPECT_EQ(ring.available(), 8u);
  EXPECT_EQ(ring.pop(out.data(), 10), 8u);
  // The order must survive the wrap: the two old frames come first, then the six accepted ones,
  // 100 to 105. Frames 106 to 109 were refused and must not appear.
  auto expected = frames(4, 2);
  auto rest = frames(100, 6);
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 16), expected);
  // An empty ring gives 0 frames at once and does not wait for a producer.
  EXPECT_EQ(ring.pop(out.data(), 1), 0u);
}

TEST(AudioRing, OneProducerAndOneConsumerPassEveryFrameInOrder) {
  AudioRing ring(256);
  // Far more frames than the 256 places, so the ring wraps some 780 times while both threads work
  // on it.
  constexpr int FRAMES = 200000;
  std::thread producer([&] {
    std::int16_t frame[2];
    for (int i = 0; i < FRAMES;) {
      // The counter passes the 16-bit range and is cut; the consumer cuts its own count the same
      // way. The second sample is the complement of the first, so a frame put together from two
      // different ones is noticed.
      frame[0] = static_cast<std::int16_t>(i);
      frame[1] = static_cast<std::int16_t>(~i);
      // A full ring takes nothing, and the same frame is then offered again; i moves on only once
      // it is accepted.
      if (ring.push(frame, 1) == 1) ++i;
    }
  });
  int next = 0;
  bool in_order = true;
  std::int16_t buf[64];
  while (next < FRAMES) {
    // At most 32 frames, which is what the 64 samples of buf can hold. A result of 0 only means
    // that the producer is behind, and the loop asks again.
    std::size_t n = ring.pop(buf, 32);
    for (std::size_t i = 0; i < n; ++i, ++next)
      in_order &= buf[i * 2] == static_cast<std::int16_t>(next) &&
                  buf[i * 2 + 1] == static_cast<std::int16_t>(~next);
  }
  producer.join();
  EXPECT_TRUE(in_order);
}

TEST(WavSink, WritesSixteenBitStereoAndPatchesTheHeaderAtClose) {
  ScratchDir dir("wav");
  auto path = dir.path() / "test.wav";
  std::string error;
  auto sink = WavSink::create(path.string(), error);
  ASSERT_TRUE(sink) << error;
  // Three stereo frames. The second write sends just the first two again, so the file holds 5
  // frames, or 20 bytes of samples.
  std::vector<std::int16_t> frames = {1, -1, 0x1234, -0x1234, 32767, -32768};
  sink->write(frames.data(), 3, 22050);
  sink->write(frames.data(), 2, 22050);
  // close gives back nothing on success and the reason as text on failure, hence the check for
  // false. The file is read only after it, when the sizes in the header are final.
  EXPECT_FALSE(sink->close());
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(d.size(), 44u + 5 * 4);
  auto le32 = [&](int at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (d[at + 3] << 24);
  };
  auto le16 = [&](int at) { return d[at] | (d[at + 1] << 8); };
  EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 bytes of header plus 20 of
  // samples.
  EXPECT_EQ(le32(4), 36 + 20);
  EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(16), 16);
  EXPECT_EQ(le16(20), 1);  // PCM
  EXPECT_EQ(le16(22), 2);
  EXPECT_EQ(le32(24), 22050);
  EXPECT_EQ(le32(28), 22050 * 4);
  EXPECT_EQ(le16(32), 4);
  EXPECT_EQ(le16(34), 16);
  EXPECT_EQ(std::string(d.begin() + 36, d.begin() + 40), "data");
  EXPECT_EQ(le32(40), 20);
  // Frame 1 starts 4 bytes into the samples with its left value; offset 10 is the right value of
  // frame 2.
  EXPECT_EQ(le16(44 + 4), 0x1234);
  EXPECT_EQ(le16(44 + 10), 32768);  // -32768 as an unsigned 16-bit pattern
}

TEST(WavSink, LaterRatesAreConvertedToTheFirst) {
  ScratchDir dir("wav_rate");
  auto path = dir.path() / "test.wav";
  std::string error;
  auto sink = WavSink::create(path.string(), error);
  ASSERT_TRUE(sink);
  std::vector<std::int16_t> second(2 * 44100, 1000);
  // The first write fixes the file's rate. The vector has room for 44100 frames, and this call
  // uses half of them.
  sink->write(second.data(), 22050, 22050);  // one second at 22050 Hz
  sink->write(second.data(), 44100, 44100);  // one second at 44100 Hz, now at 22050
  EXPECT_FALSE(sink->close());
  auto size = std::filesystem::file_size(path);
  // Four bytes a frame at 22050 frames a second. Without conversion the second write would count
  // as two seconds and the total would be 3.0; the tolerance of 0.02 s allows the converter about
  // 441 frames.
  double seconds = static_cast<double>(size - 44) / 4 / 22050;
  EXPECT_NEAR(seconds, 2.0, 0.02);
}

TEST(WavSink, AFileThatCannotBeCreatedIsReported) {
  std::string error;
  EXPECT_FALSE(WavSink::create("/nonexistent-folder/out.wav", error));
  EXPECT_NE(error.find("cannot create /nonexistent-folder/out.wav"), std::string::npos);
}

// A write that fails is reported with its reason at close, and the file is not put in place:
// an old file of that name keeps its bytes.
TEST(WavSink, AFailedWriteSaysWhyAndLeavesTheOldFile) {
  std::string error;
  // A Linux device that opens normally and fails each write with a full disk, so create succeeds
  // and the reason comes out at close. Systems without it skip this half.
  if (std::filesystem::exists("/dev/full")) {
    auto full = WavSink::create("/dev/full", error);
    ASSERT_TRUE(full) << error;
    std::vector<std::int16_t> frames(2 * 1000, 7);
    full->write(frames.data(), 1000, 22050);
    EXPECT_EQ(full->close(), "cannot write /dev/full: No space left on device");
  }
  ScratchDir dir("wav_fail");
  const auto path = dir.path() / "intro.wav";
  { std::ofstream(path) << "an earlier run"; }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  constexpr rlim_t LIMIT = 100000;
  // A soft limit cannot be set above the hard one, so with a lower hard limit the setrlimit below
  // would fail.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < LIMIT) GTEST_SKIP() << "file size limit";
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the sink can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, since an ordinary process could not raise the hard one again
  // afterwards.
  small.rlim_cur = LIMIT;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto sink = WavSink::create(path.string(), error);
  ASSERT_TRUE(sink) << error;
  std::vector<std::int16_t> second(2 * 44100, 1000);
  sink->write(second.data(), 44100, 44100);  // 176 KB: past the limit
  // The result is kept and checked later, so that the limit, which holds for the whole process, is
  // lifted before anything else is written.
  const auto closed = sink->close();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(closed, "cannot write " + path.string() + ": File too large");
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier run");
  // The folder holds the old file alone, so the failed run left no partial file beside it.
  EXPECT_EQ(dir.files(), std::vector<std::string>{"intro.wav"});
}
