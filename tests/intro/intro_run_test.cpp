// Whole intro runs on the sim clock: for every card the sound is the module as an offline
// render in the same output mode plays it (no gap, no repeat at the buffer's wraps, same
// pitch and tempo), the show takes 1014 retraces from the start of playback, the closing
// screen stays and the program ends with 0; without a card, and with a missing or damaged
// module, the program ends with its report and code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/launcher.h"
#include "intro/intro.h"
#include "intro/show.h"
#include "module/player.h"
#include "module/s3m_loader.h"
#include "platform/chips/vga.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "sound/memory.h"
#include "sound/mixer.h"
#include "sound/offline_output.h"
#include "sound/sound_device.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {
// Listens to the card and notes when the channels were opened (playback starts right after).
class Listener : public AudioSink {
 public:
  void write(const std::int16_t* frames, std::size_t count, std::uint32_t frame_rate) override {
    samples.insert(samples.end(), frames, frames + 2 * count);
    rate = frame_rate;
    if (start == NEVER && sound::mixer::mixer_state.open == 1) start = machine().now();
  }
  std::vector<std::int16_t> samples;
  std::uint32_t rate = 0;
  VirtualTime start = NEVER;
};

// A module that changes note every row on four channels, so both pitch and tempo show.
S3mBuilder test_song() {
  S3mBuilder b;
  b.enable_channels(4);
  S3mSampleData saw;
  saw.name = "saw";
  for (int i = 0; i < 256; ++i) saw.data.push_back(static_cast<std::uint8_t>(i));
  saw.loop = true;
  saw.loop_start = 0;
  saw.loop_end = 256;
  saw.volume = 48;
  b.instruments({saw, square_sample(2000, true)});
  const char* notes[] = {"C-4", "E-4", "G-4", "C-5", "A-3", "D-5", "F-4", "B-4"};
  for (int row = 0; row < 64; ++row) {
    b.put(0, row, 0, note_cell(notes[row % 8], 1));
    if (row % 4 == 0) b.put(0, row, 1, note_cell(notes[(row / 4) % 8], 2, 32));
    if (row % 16 == 8) b.put(0, row, 2, note_cell("C-3", 1, 64));
  }
  b.put(0, 0, 3, fx('T', 150));  // tempo 150: ticks of 1/60 s
  return b;
}

struct RunResult {
  int code = -1;
  std::vector<std::int16_t> samples;
  std::uint32_t rate = 0;
  VirtualTime start = NEVER;
  VirtualTime end = 0;
  std::vector<std::uint8_t> screen;
  std::string stdout_text;
};

RunResult run_intro(const fs::path& dir, std::vector<std::string> options,
                    std::vector<std::string> release_files = {}) {
  RunResult r;
  Listener listener;
  ProgramInfo program{"intro", "test", intro::intro_unit_inits(), intro::intro_main};
  program.release_files = std::move(release_files);
  options.insert(options.end(),
                 {"--display=none", "--clock=sim", "--audio=none", "--dir=" + dir.string()});
  LaunchHooks hooks;
  hooks.on_start = [&](Pc& pc) {
    Machine& m = pc.machine;
    m.set_audio_sink(&listener);
  };
  hooks.on_exit = [&](Pc& pc, int) {
    Machine& m = pc.machine;
    r.end = m.now();
    const std::uint8_t* text = m.host_ptr(FarPtr{0, TEXT_SEGMENT});
    r.screen.assign(text, text + 4000);
    r.stdout_text = m.stdout_transcript();
  };
  r.code = launch(program, options, hooks);
  r.samples = std::move(listener.samples);
  r.rate = listener.rate;
  r.start = listener.start;
  return r;
}

// The same module through the offline output in the card's mode, from the first tick on.
std::vector<std::int16_t> offline_render(const fs::path& dir, std::uint16_t rate,
                                         std::uint16_t mode, std::uint16_t reverse,
                                         std::uint32_t frames) {
  MachineConfig config;
  config.dos_dir = dir.string();
  TestMachine m(config);
  sound::memory_init();
  sound::sound_device_init();
  std::vector<std::int16_t> out;
  {
    sound::OfflineOutput output(rate, mode);
    (void)sound::mixer::mixer_set_reverse_stereo(reverse);
    output.set_tick_callback(mod::player_tick);
    mod::player_init();
    FarPtr module = NIL_PTR;
    mod::s3m_load(intro::INTRO_MODULE_FILE, module);
    (void)sound::mixer::open_channels(mod::record<mod::Module>(module)->channel_count);
    mod::player_start(module);
    out = sound::decode_stereo16(output.render(frames), mode);
    mod::player_stop();
    mod::module_free(module);
    (void)sound::mixer::close_channels();
  }
  return out;
}

std::size_t first_sound(const std::vector<std::int16_t>& s) {
  for (std::size_t i = 0; i < s.size(); i += 2)
    if (s[i] != 0 || s[i + 1] != 0) return i / 2;
  return s.size() / 2;
}

class IntroRun : public ::testing::Test {
 protected:
  ScratchDir scratch{"intro"};
  const fs::path& dir = scratch.path();
};
}  // namespace

TEST_F(IntroRun, EveryCardPlaysTheModuleWithoutGapsThroughTheShow) {
  struct Card {
    const char* sb;
    const char* blaster;
    std::uint16_t rate;
    std::uint16_t mode;
    std::uint16_t reverse;
  };
  const Card cards[] = {
      {"1.05", "A220 I5 D1 T1", 21739, sound::MODE_8BIT | sound::MODE_MONO, 0},
      {"2.00", "A220 I5 D1 T3", 21739, sound::MODE_8BIT | sound::MODE_MONO, 0},
      {"2.01", "A220 I7 D3 T3", 43478, sound::MODE_8BIT | sound::MODE_MONO, 0},
      {"3.02", "A240 I10 D0 T4", 21739, sound::MODE_8BIT | sound::MODE_STEREO, 1},
      {"4.05", "A220 I5 D1 H5 T6", 44100, sound::MODE_16BIT | sound::MODE_STEREO, 1},
  };
  test_song().write(dir / "cp-quern.s3m");
  for (const Card& card : cards) {
    SCOPED_TRACE(card.sb);
    RunResult run =
        run_intro(dir, {std::string("--sb=") + card.sb, std::string("--blaster=") + card.blaster});
    ASSERT_EQ(run.code, 0) << run.stdout_text;
    EXPECT_EQ(run.rate, card.rate);

    // The show holds for 1014 retraces once playback has started; the closing screen stays.
    ASSERT_NE(run.start, NEVER);
    EXPECT_EQ(Vga::frame_at(run.end) - Vga::frame_at(run.start), 1014u);
    intro::show::TextImage closing = intro::show::show_image(intro::show::ShowImage::closing);
    EXPECT_TRUE(std::equal(closing.cells.begin(), closing.cells.end(), run.screen.begin()));

    // Sample for sample what the offline render plays, from the first sound on, across
    // hundreds of buffer wraps and, on the 1.05, two single-cycle restarts.
    // The last buffer's worth is left out: the music stops before the card does.
    std::size_t begin = first_sound(run.samples);
    std::size_t buffer_frames = card.rate / 25 + 16;
    std::size_t frames = run.samples.size() / 2 - begin - buffer_frames;
    ASSERT_GT(frames, 13u * card.rate);
    std::vector<std::int16_t> expected = offline_render(
        dir, card.rate, card.mode, card.reverse, static_cast<std::uint32_t>(frames + card.rate));
    std::size_t expected_begin = first_sound(expected);
    ASSERT_GE(expected.size() / 2 - expected_begin, frames);
    std::size_t mismatch = frames;
    for (std::size_t i = 0; i < frames; ++i) {
      if (run.samples[2 * (begin + i)] != expected[2 * (expected_begin + i)] ||
          run.samples[2 * (begin + i) + 1] != expected[2 * (expected_begin + i) + 1]) {
        mismatch = i;
        break;
      }
    }
    EXPECT_EQ(mismatch, frames) << "first difference at frame " << mismatch << " of " << frames;
  }
}

TEST_F(IntroRun, NoCardEndsWithTheMessage) {
  test_song().write(dir / "cp-quern.s3m");
  for (const char* sb : {"--sb=none", "--sb=4.05"}) {
    // A BLASTER of the host's own wins over the card's settings: here it names a port where
    // no card sits.
    bool wrong_port = std::string(sb) == "--sb=4.05";
    if (wrong_port) setenv("BLASTER", "A260 I5 D1", 1);
    testing::internal::CaptureStderr();
    RunResult run = run_intro(dir, {sb});
    std::string host_lines = testing::internal::GetCapturedStderr();
    if (wrong_port) unsetenv("BLASTER");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.stdout_text, "Unable to reset DSP.\r\n");
    // The host says which BLASTER the program was given, where it is not the card's.
    EXPECT_EQ(
        host_lines.find("BLASTER=\"A260 I5 D1\" from the environment wins") != std::string::npos,
        wrong_port)
        << host_lines;
  }
}

TEST_F(IntroRun, AMissingOrDamagedModuleGivesTheLoadersReport) {
  testing::internal::CaptureStderr();
  RunResult missing = run_intro(dir, {}, {intro::INTRO_MODULE_FILE});
  std::string host_line = testing::internal::GetCapturedStderr();
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.stdout_text.find("Runtime error 2"), std::string::npos) << missing.stdout_text;
  // Beside DOS's line the host names the file and where it was looked for.
  EXPECT_EQ(host_line, "intro: cp-quern.s3m not found in " + dir.string() +
                           " (the DOS current directory; see --dir)\n");

  std::vector<std::uint8_t> bytes = test_song().build();
  bytes[0x2C] = 'X';  // the signature
  std::ofstream(dir / "cp-quern.s3m", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  RunResult damaged = run_intro(dir, {});
  EXPECT_EQ(damaged.code, 0);
  EXPECT_EQ(damaged.stdout_text, "Invalid Scream Tracker ]i[ module.\r\n");

  bytes.resize(bytes.size() / 2);  // parapointers past the end
  bytes[0x2C] = 'S';
  std::ofstream(dir / "cp-quern.s3m", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  RunResult short_file = run_intro(dir, {});
  EXPECT_EQ(short_file.code, 100);
}

namespace {
// Seconds from the start of a song to the first note on `channel`, walking the order list at
// the initial speed and tempo (the release's opening changes neither before its lead).
double first_note_seconds(const std::vector<std::uint8_t>& s3m, int channel) {
  auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(s3m[at] | s3m[at + 1] << 8); };
  const std::size_t orders = u16(0x20), instruments = u16(0x22);
  const double row_seconds = s3m[0x31] * 2.5 / s3m[0x32];
  std::size_t rows_before = 0;
  for (std::size_t k = 0; k < orders && s3m[0x60 + k] != 255; ++k) {
    std::uint8_t pattern = s3m[0x60 + k];
    if (pattern == 254) continue;
    std::size_t at = u16(0x60 + orders + 2 * instruments + 2 * pattern) * 16 + 2;
    for (int row = 0; row < 64;) {
      std::uint8_t what = s3m.at(at++);
      if (what == 0) {
        ++row;
        continue;
      }
      if (what & 32) {
        if ((what & 31) == channel && s3m.at(at) < 254) return (rows_before + row) * row_seconds;
        at += 2;
      }
      at += (what & 64 ? 1 : 0) + (what & 128 ? 2 : 0);
    }
    rows_before += 64;
  }
  return -1;
}

double rms(const std::vector<std::int16_t>& s, std::size_t first_frame, std::size_t end_frame) {
  double sum = 0;
  for (std::size_t i = 2 * first_frame; i < 2 * end_frame; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(2 * (end_frame - first_frame)));
}
}  // namespace

// What most people hear of the release's music is what the show leaves of it: the lead comes
// in within the first seconds, and the last chord rings through the closing screen's fade-in
// and has died away, with nothing left to click, at the show's last frame.
TEST_F(IntroRun, TheReleaseModuleFitsTheShow) {
  fs::path module = fs::path(QUERN_BINARY_DIR) / "content" / intro::INTRO_MODULE_FILE;
  if (!fs::exists(module)) GTEST_SKIP() << "the release's module is not built";
  fs::copy_file(module, dir / intro::INTRO_MODULE_FILE);
  std::ifstream in(module, std::ios::binary);
  std::vector<std::uint8_t> s3m((std::istreambuf_iterator<char>(in)), {});
  constexpr int LEAD_CHANNEL = 5;
  double lead = first_note_seconds(s3m, LEAD_CHANNEL);
  EXPECT_GE(lead, 0);
  EXPECT_LT(lead, 4.0);

  RunResult run = run_intro(dir, {"--sb=4.05", "--blaster=A220 I5 D1 H5 T6"});
  ASSERT_EQ(run.code, 0) << run.stdout_text;
  ASSERT_NE(run.start, NEVER);
  // The piece sounds from its first row's notes; what the card played when the program
  // ended is where the show stopped it. The closing screen fades in over 13.5-14.4 s of
  // the card's output.
  std::size_t begin = first_sound(run.samples), stop = run.samples.size() / 2;
  ASSERT_GT(stop, begin + 14 * run.rate);
  auto frame_at = [&](double seconds) { return static_cast<std::size_t>(seconds * run.rate); };
  auto db = [](double v) { return 20 * std::log10(std::max(v, 1e-9) / 32768); };
  double piece = db(rms(run.samples, begin, stop));
  double ring = db(rms(run.samples, frame_at(13.5), frame_at(14.4)));
  double last_frame = db(rms(run.samples, stop - run.rate / 70, stop));
  EXPECT_GT(ring, piece - 30) << "the closing screen's fade-in is " << piece - ring
                              << " dB under the piece";
  EXPECT_LT(last_frame, -50.0);
}
