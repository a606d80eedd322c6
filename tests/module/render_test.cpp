// Rendering whole songs through loader, player and mixer: the length of a real song against
// its order list, pitches against their notes (in the player and in the audio), every shared
// test file, and the WAV file itself.
#include "module/s3m2wav/render.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/module/module_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {
// Builds or picks S3M files, renders each to memory and compares the result with numbers worked
// out independently. Two tests hook the end of a player tick and read the global player's state
// there, while the song is still sounding; the others judge the finished audio, the report or a
// written WAV. Tests that need songs from outside the source tree skip when these are absent, and
// the fixture's tests write their own into a temporary directory.
const std::filesystem::path DATA = QUERN_SOURCE_DIR "/../shared/data/s3m";

std::string why(const RenderResult& r) {
  return r.failure ? describe_load_failure(*r.failure) : "";
}

// Equal-tempered rate of a note for a sample whose C-4 plays at c2 Hz.
double note_rate(std::uint8_t note, std::uint32_t c2) {
  // The high nibble is the octave and the low nibble the semitone: 0x49 gives 0 * 12 + 9 = 9
  // semitones, so a c2 of 8363 Hz becomes about 14 065 Hz.
  const int semitones = ((note >> 4) - 4) * 12 + (note & 0x0F);
  return c2 * std::pow(2.0, semitones / 12.0);
}

TEST(Render, RealSongLastsAsItsOrderListAndPlaysItsNotesInTune) {
  if (!std::filesystem::exists(DATA / "mm2flash.s3m")) GTEST_SKIP() << "no shared test data";
  int checked = 0;
  RenderOptions options;
  options.after_tick = [&] {
    if (mod::player.tick != 0 || mod::player.pattern_delay != 0) return;
    const mod::Module* mod = mod::record<mod::Module>(mod::player.module);
    for (std::uint16_t ch = 0; ch < mod->channel_count; ++ch) {
      const mod::RowEvent* e = mod::record_at<mod::RowEvent>(mod::player.row_buffer, ch);
      const mod::ChannelState* c = mod::channel_state(ch);
      if (!mod::is_real_note(e->note) || e->effect != 0xFF || c->instrument < 0) continue;
      const mod::Instrument* ins = mod::record_at<mod::Instrument>(
          mod->instruments, static_cast<std::size_t>(c->instrument));
      if (ins->sample_count == 0) continue;
      const mod::Sample* s = mod::record<mod::Sample>(ins->samples);
      const double expected = note_rate(e->note, s->c2_speed);
      EXPECT_NEAR(mod::period_to_rate(c->output_period), expected, expected * 0.01)
          << "order " << mod::player.order_position << " channel " << ch << " note "
          << int(e->note);
      ++checked;
    }
  };
  const RenderResult r = render_s3m(DATA / "mm2flash.s3m", options);
  ASSERT_TRUE(r.loaded) << why(r);
  EXPECT_TRUE(r.wrapped);
  EXPECT_EQ(r.order_count, 8);
  // Its eight orders play for 53.4 s (speed and tempo as the song sets them, each tick a
  // whole even number of frames).
  EXPECT_NEAR(static_cast<double>(r.frames) / r.rate, 53.38, 0.01);
  EXPECT_EQ(r.audio.size(), std::size_t{r.frames} * 4);
  EXPECT_GT(checked, 50);
}

// Zero crossings per second of channel 0 of 16-bit mono audio, over [from, to) seconds.
double measured_frequency(const RenderResult& r, double from, double to) {
  // Needs 16-bit mono: with stereo the neighbouring values would belong to different channels. The
  // window must also lie inside the rendered audio, as nothing here checks it.
  const auto* pcm = reinterpret_cast<const std::int16_t*>(r.audio.data());
  const auto first = static_cast<std::size_t>(from * r.rate),
             last = static_cast<std::size_t>(to * r.rate);
  int crossings = 0;
  for (std::size_t i = first + 1; i < last; ++i) {
    // Zero counts as positive, so a wave that touches zero on its way across is counted once, not
    // twice.
    if ((pcm[i - 1] < 0) != (pcm[i] < 0)) ++crossings;
  }
  // A cycle crosses zero twice: 627 crossings in 1.2 s are about 261 Hz.
  return crossings / 2.0 / (to - from);
}

class RenderFile : public ::testing::Test {
 protected:
  ScratchDir scratch_{"render"};
  const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(RenderFile, NotesSoundAtTheirFrequencies) {
  S3mSampleData tone;
  tone.name = "square";
  for (int i = 0; i < 32 * 64; ++i) tone.data.push_back(i % 32 < 16 ? 0x20 : 0xE0);
  tone.loop = true;
  tone.loop_end = static_cast<std::uint32_t>(tone.data.size());
  S3mBuilder b;
  b.instruments({tone});
  b.put(0, 0, 0, note_cell("C-4", 1))
      .put(0, 16, 0, note_cell("A-4", 1))
      .put(0, 32, 0, note_cell("E-5", 1));
  b.write(dir_ / "tone.s3m");
  RenderOptions options;
  options.mode = sound::MODE_MONO | sound::MODE_16BIT;
  options.seconds = 6;
  const RenderResult r = render_s3m(dir_ / "tone.s3m", options);
  ASSERT_TRUE(r.loaded);
  // One cycle is 32 sample bytes; a row lasts 0.12 s.
  const struct {
    double from;
    std::uint16_t period;
  } notes[] = {{0.3, 1712}, {16 * 0.12 + 0.3, 1016}, {32 * 0.12 + 0.3, 678}};
  for (const auto& n : notes) {
    const double expected = 14317056.0 / n.period / 32;
    EXPECT_NEAR(measured_frequency(r, n.from, n.from + 1.2), expected, expected * 0.01) << n.period;
  }
}

TEST_F(RenderFile, WavHeaderDescribesTheOutputMode) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1));
  b.write(dir_ / "song.s3m");
  RenderOptions options;
  options.rate = 22050;
  options.mode = sound::MODE_MONO | sound::MODE_8BIT;
  options.seconds = 1;
  const RenderResult r = render_s3m(dir_ / "song.s3m", options);
  ASSERT_TRUE(r.loaded);
  EXPECT_EQ(r.frames, 22050u);
  ASSERT_TRUE(write_wav(dir_ / "song.wav", r));
  std::ifstream in(dir_ / "song.wav", std::ios::binary);
  std::vector<std::uint8_t> h(44);
  in.read(reinterpret_cast<char*>(h.data()), 44);
  auto le16 = [&](int at) { return h[at] | h[at + 1] << 8; };
  auto le32 = [&](int at) { return static_cast<std::uint32_t>(le16(at) | le16(at + 2) << 16); };
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  EXPECT_EQ(le16(22), 1);       // channels
  EXPECT_EQ(le32(24), 22050u);  // rate
  EXPECT_EQ(le16(34), 8);       // bits
  EXPECT_EQ(le32(40), 22050u);  // data bytes
  EXPECT_EQ(std::filesystem::file_size(dir_ / "song.wav"), 44u + 22050u);
}

// The song ends where the mixer finished its last tick: its tick lengths are whole, even frame
// counts (tempo 150 at 44 100 Hz: 736 frames, not 735), and the tick the mixer ran before the
// player's first one (at the tempo player_start set) belongs to the output too. A note on
// the last row sounds to the end.
TEST_F(RenderFile, EndsAtTheLastFrameTheMixerRenderedForTheSong) {
  S3mSampleData tone = square_sample(4096, true);
  S3mBuilder b;
  b.song.initial_tempo = 150;
  b.instruments({tone});
  b.put(0, 0, 0, note_cell("C-4", 1)).put(0, 63, 1, note_cell("C-5", 1, 64));
  b.write(dir_ / "song.s3m");
  constexpr std::uint32_t TICK_FRAMES = 736;
  const std::uint32_t expected = (1 + 64 * 6) * TICK_FRAMES;
  for (const bool to_file : {false, true}) {
    RenderResult r;
    std::vector<std::uint8_t> audio;
    if (to_file) {
      r = render_s3m_to_wav(dir_ / "song.s3m", dir_ / "song.wav", {});
      ASSERT_TRUE(r.written) << r.write_error;
      std::ifstream in(dir_ / "song.wav", std::ios::binary);
      audio.assign(std::istreambuf_iterator<char>(in), {});
      ASSERT_EQ(audio.size(), 44u + std::size_t{r.frames} * 4);
      const std::uint32_t data_bytes = audio[40] | audio[41] << 8 | audio[42] << 16 |
                                       static_cast<std::uint32_t>(audio[43]) << 24;
      EXPECT_EQ(data_bytes, r.frames * 4);
      audio.erase(audio.begin(), audio.begin() + 44);
    } else {
      r = render_s3m(dir_ / "song.s3m", {});
      audio = r.audio;
    }
    ASSERT_TRUE(r.loaded);
    EXPECT_TRUE(r.wrapped);
    EXPECT_EQ(r.frames, expected) << to_file;
    ASSERT_EQ(audio.size(), std::size_t{r.frames} * 4);
    // The last row's note is in the last tick's frames.
    const auto* pcm = reinterpret_cast<const std::int16_t*>(audio.data());
    int loud = 0;
    for (std::size_t i = (expected - TICK_FRAMES) * 2; i < std::size_t{expected} * 2; ++i)
      loud += std::abs(pcm[i]) > 1000;
    EXPECT_GT(loud, static_cast<int>(TICK_FRAMES)) << to_file;
  }
}

// Played twice through, the render stops at the second wrap, and the second pass plays with
// what the first left behind: here the tempo its last row halved.
TEST_F(RenderFile, PassesPlayOnWithWhatThePassBeforeLeft) {
  S3mBuilder b;
  b.song.initial_tempo = 150;
  b.instruments({square_sample(4096, true)});
  b.put(0, 0, 0, note_cell("C-4", 1));
  b.write(dir_ / "steady.s3m");
  b.put(0, 63, 1, fx('T', 75));
  b.write(dir_ / "slowing.s3m");
  constexpr std::uint32_t TICK_FRAMES = 736, SLOW_TICK_FRAMES = 1470, PASS_TICKS = 64 * 6;
  auto frames = [&](const char* name, std::uint32_t passes) {
    RenderOptions options;
    options.passes = passes;
    const RenderResult r = render_s3m(dir_ / name, options);
    EXPECT_TRUE(r.wrapped) << name << " " << passes;
    return r.frames;
  };
  EXPECT_EQ(frames("steady.s3m", 2), (1 + 2 * PASS_TICKS) * TICK_FRAMES);
  const std::uint32_t once = frames("slowing.s3m", 1);
  EXPECT_LT(once, (1 + PASS_TICKS) * TICK_FRAMES + 6 * SLOW_TICK_FRAMES);
  EXPECT_EQ(frames("slowing.s3m", 2) - once, PASS_TICKS * SLOW_TICK_FRAMES);
}

TEST_F(RenderFile, BadFilesGiveTheLoadersReport) {
  S3mBuilder b;
  b.orders({255});
  b.write(dir_ / "empty.s3m");
  const RenderResult r = render_s3m(dir_ / "empty.s3m", {});
  EXPECT_FALSE(r.loaded);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->problem, SongProblem::not_arranged);
  EXPECT_EQ(r.failure->load.check, mod::S3mCheck::not_arranged);
  const RenderResult missing = render_s3m(dir_ / "missing.s3m", {});
  EXPECT_FALSE(missing.loaded);
  ASSERT_TRUE(missing.failure);
  EXPECT_EQ(missing.failure->problem, SongProblem::unreadable);
  EXPECT_EQ(missing.failure->error, ENOENT);
}

// Straight to a file: a module that does not load leaves the WAV that was there alone, and a
// WAV that cannot be created is a failure with its reason, not a success.
TEST_F(RenderFile, WavOutputIsCreatedOnlyForALoadedModuleAndFailuresSaySo) {
  S3mBuilder bad;
  bad.orders({255});
  bad.write(dir_ / "empty.s3m");
  {
    std::ofstream keep(dir_ / "keep.wav");
    keep << "earlier render";
  }
  const RenderResult r = render_s3m_to_wav(dir_ / "empty.s3m", dir_ / "keep.wav", {});
  EXPECT_FALSE(r.loaded);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "keep.wav"), 14u);

  S3mBuilder good;
  good.put(0, 0, 0, note_cell("C-4", 1));
  good.write(dir_ / "song.s3m");
  const RenderResult nowhere =
      render_s3m_to_wav(dir_ / "song.s3m", dir_ / "no such folder" / "song.wav", {});
  EXPECT_TRUE(nowhere.loaded);
  EXPECT_FALSE(nowhere.written);
  EXPECT_EQ(nowhere.write_error, ENOENT);
}

// Every song ends (wraps back to its start) well within the cap, loops on several channels
// included; only the file whose sample runs past its end fails, with the loader's report.
TEST(Render, EverySharedTestFileRendersOrFailsWithAReport) {
  if (!std::filesystem::exists(DATA)) GTEST_SKIP() << "no shared test data";
  for (const auto& entry : std::filesystem::directory_iterator(DATA)) {
    if (entry.path().extension() != ".s3m") continue;
    RenderOptions options;
    options.rate = 11025;
    options.longest_song_seconds = 600;
    const RenderResult r = render_s3m(entry.path(), options);
    const bool damaged = entry.path().stem() == "load_s3m_invalid_sample_size";
    EXPECT_EQ(r.loaded, !damaged) << entry.path().filename() << ": " << why(r);
    if (r.loaded) {
      EXPECT_GT(r.frames, 0u) << entry.path().filename();
      EXPECT_TRUE(r.wrapped) << entry.path().filename() << " plays on for ever";
    } else {
      ASSERT_TRUE(r.failure) << entry.path().filename();
      EXPECT_EQ(r.failure->problem, SongProblem::cut_short) << why(r);
    }
  }
}
}  // namespace

namespace {
// Seven channels: the release's score keeps to them so that the 8-bit cards, which the mixer
// plays 14N/64 times louder, neither clip nor leave the SB16 quiet.
TEST(ReleaseModule, PlaysOverAMinuteOnSevenChannelsWithManyEffects) {
  const std::filesystem::path song = QUERN_BINARY_DIR "/content/cp-quern.s3m";
  if (!std::filesystem::exists(song)) GTEST_SKIP() << "cp-quern.s3m not built";
  std::set<int> effects;
  RenderOptions options;
  options.after_tick = [&] {
    if (mod::player.tick != 0) return;
    const mod::Module* mod = mod::record<mod::Module>(mod::player.module);
    for (std::uint16_t ch = 0; ch < mod->channel_count; ++ch) {
      if (mod::channel_state(ch)->effect != 0) effects.insert(mod::channel_state(ch)->effect);
    }
  };
  const RenderResult r = render_s3m(song, options);
  ASSERT_TRUE(r.loaded) << why(r);
  EXPECT_TRUE(r.wrapped);
  EXPECT_GE(static_cast<double>(r.frames) / r.rate, 60.0);
  EXPECT_GE(r.channels, 7);
  EXPECT_GE(effects.size(), 15u);
}
}  // namespace
