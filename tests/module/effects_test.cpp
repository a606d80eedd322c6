// The effects: parameter memory and conversions, then each effect's work tick by tick as the
// channel state and the device calls show it.
#include "module/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "module/waveform.h"
#include "tests/module/module_fixture.h"

namespace {
using Calls = std::vector<DeviceCall>;
using Values = std::vector<int>;

// The helpers run the player themselves, so each call goes on from where the last one stopped:
// after rows(1), two calls with 6 ticks cover rows 1 and 2 at speed 6.
class EffectTest : public ModuleTest {
 protected:
  // Runs `n` ticks and samples `value` after each.
  Values per_tick(int n, const std::function<int()>& value) {
    Values out;
    for (int i = 0; i < n; ++i) {
      mod::player_tick();
      out.push_back(value());
    }
    return out;
  }
  // The volume the channel stores, which slides change for good.
  Values volumes(int n) {
    return per_tick(n, [this] { return channel(0).volume; });
  }
  // The volume the device was last given. Tremolo and tremor show here while the stored volume
  // stays as it was.
  Values sent_volumes(int n) {
    return per_tick(n, [this] { return device().channels[0].volume; });
  }
  Values sent_rates(int n) {
    return per_tick(n, [this] { return static_cast<int>(device().channels[0].rate); });
  }
  // The ticks (counted from the first tick run here) on which `op` was called on channel 0.
  Values ticks_with(const std::string& op, int n) {
    Values out;
    for (int i = 0; i < n; ++i) {
      // Cleared before each tick so that a call counts for the tick that made it; calls recorded
      // earlier are lost.
      device().clear_calls();
      mod::player_tick();
      if (!device().calls_on(op, 0).empty()) out.push_back(i);
    }
    return out;
  }
};

TEST_F(EffectTest, ConversionsAtRowTime) {
  struct Case {
    std::uint8_t effect, x;
    std::uint8_t effect_out, x_out;
  };
  // A nibble of F or E picks the fine forms and the other nibble becomes the amount: DF4 is fine
  // down by 4. D0F and DF0 have no other amount and stay plain slides, and DFF counts as fine up
  // by 15. Tempo values below 0x20 turn into slides.
  const Case cases[] = {
      {mod::SLIDE_DOWN, 0xF3, mod::FINE_SLIDE_DOWN, 3},
      {mod::SLIDE_DOWN, 0xE3, mod::EXTRA_FINE_DOWN, 3},
      {mod::SLIDE_DOWN, 0xDF, mod::SLIDE_DOWN, 0xDF},
      {mod::SLIDE_UP, 0xF2, mod::FINE_SLIDE_UP, 2},
      {mod::SLIDE_UP, 0xE1, mod::EXTRA_FINE_UP, 1},
      {mod::VOLUME_SLIDE, 0x4F, mod::FINE_VOLUME_UP, 4},
      {mod::VOLUME_SLIDE, 0xF4, mod::FINE_VOLUME_DOWN, 4},
      {mod::VOLUME_SLIDE, 0x0F, mod::VOLUME_SLIDE, 0x0F},
      {mod::VOLUME_SLIDE, 0xF0, mod::VOLUME_SLIDE, 0xF0},
      {mod::VOLUME_SLIDE, 0xFF, mod::FINE_VOLUME_UP, 0xF},
      {mod::PANNING_SLIDE, 0x3F, mod::FINE_PAN_RIGHT, 3},
      {mod::PANNING_SLIDE, 0xF3, mod::FINE_PAN_LEFT, 3},
      {mod::MASTER_VOL_SLIDE, 0x2F, mod::FINE_MASTER_UP, 2},
      {mod::MASTER_VOL_SLIDE, 0xF2, mod::FINE_MASTER_DOWN, 2},
      {mod::SET_TEMPO, 0x1F, mod::TEMPO_SLIDE, 0x1F},
      {mod::SET_TEMPO, 0x20, mod::SET_TEMPO, 0x20},
      {mod::RETRIG, 0x03, mod::RETRIG, 3},
      {mod::RETRIG, 0x73, mod::RETRIG_VOL, 0x73},
  };
  start(S3mBuilder());
  for (const Case& c : cases) {
    // convert_effect() takes no channel: it writes its result into the selected one.
    mod::select_channel(0);
    mod::effects::convert_effect(c.effect, c.x);
    EXPECT_EQ(channel(0).effect, c.effect_out)
        << mod::EFFECT_NAMES[c.effect] << " " << std::hex << int(c.x);
    EXPECT_EQ(channel(0).parameter, c.x_out)
        << mod::EFFECT_NAMES[c.effect] << " " << std::hex << int(c.x);
  }
}

TEST_F(EffectTest, ParameterMemoryIsSharedAcrossEffects) {
  start(S3mBuilder());
  mod::select_channel(0);
  mod::effects::convert_effect(mod::TONE_PORTAMENTO, 0x20);
  mod::effects::convert_effect(mod::VOLUME_SLIDE, 0);
  EXPECT_EQ(channel(0).parameter, 0x20) << "D00 after G20 slides up by 2";
  mod::effects::convert_effect(mod::SET_SPEED,
                               0x05);  // any non-zero parameter refreshes the memory
  mod::effects::convert_effect(mod::SLIDE_DOWN, 0);
  EXPECT_EQ(channel(0).parameter, 0x05);
  // A zero stays zero here instead of being filled from the shared memory, which still holds 0x05.
  mod::effects::convert_effect(mod::VIBRATO, 0);  // vibrato keeps its own speed and depth
  EXPECT_EQ(channel(0).parameter, 0);
  mod::effects::convert_effect(mod::SAMPLE_OFFSET, 0x10);
  mod::effects::convert_effect(mod::SAMPLE_OFFSET, 0);
  EXPECT_EQ(channel(0).parameter, 0x10);
  // The offset is also kept in a field of its own, which a following O00 reads back.
  EXPECT_EQ(channel(0).offset_memory, 0x10);
}

// A zero parameter continues the effect as its last non-zero one did: G00 with the portamento
// speed, even after another effect's parameter on the row between; R00 through the shared
// memory. The channel plays the same ticks as with the parameter written out.
TEST_F(EffectTest, ZeroParametersContinueTheLastOne) {
  struct Case {
    const char* what;
    S3mCell first, between, zero, written_out;
    bool watch_period;  // else the volume sent
  };
  const bool period = true, sent_volume = false;
  const Case cases[] = {
      {"G00 after G10, D01", note_cell("C-3", 0, S3M_NO_VOLUME, 'G', 0x10), fx('D', 0x01),
       fx('G', 0x00), fx('G', 0x10), period},
      {"R00 after R84", fx('R', 0x84), S3mCell{}, fx('R', 0x00), fx('R', 0x84), sent_volume},
  };
  for (const Case& c : cases) {
    // Variant 0 plays the row with the zero parameter, variant 1 the same row with the value
    // written out; the two must match tick for tick.
    Values played[2];
    for (int variant = 0; variant < 2; ++variant) {
      S3mBuilder b;
      b.put(0, 0, 0, note_cell("C-4", 1, 32))
          .put(0, 1, 0, c.first)
          .put(0, 2, 0, c.between)
          .put(0, 3, 0, variant == 0 ? c.zero : c.written_out);
      start(b);
      // Rows 0 to 2 pass unwatched, so the six ticks sampled next are those of row 3.
      rows(3);
      played[variant] =
          c.watch_period ? per_tick(6, [this] { return int{channel(0).period}; }) : sent_volumes(6);
      mod::module_free(module_);
    }
    EXPECT_EQ(played[0], played[1]) << c.what;
    // Two runs that both stood still would be equal as well, so the effect must also be seen to
    // move.
    EXPECT_NE(played[0], Values(6, played[0][0])) << c.what << " moves";
  }
}

TEST_F(EffectTest, VolumeSlideUsesThePortamentoParameter) {
  S3mBuilder b;
  // D00 takes the 0x20 left by G20 and reads it as up by 2. The first tick does not slide and the
  // other five do: 40 + 5 x 2 = 50.
  b.put(0, 0, 0, note_cell("C-4", 1, 40, 'G', 0x20)).put(0, 1, 0, fx('D', 0x00));
  start(b);
  rows(1);
  EXPECT_EQ(volumes(6), (Values{40, 42, 44, 46, 48, 50}));
}

// The song flag 0x40 makes plain volume slides act on the first tick too.
struct SlideCase {
  const char* what;
  std::uint16_t flags;
  char command;
  std::uint8_t x;
  Values volumes;  // after each of the six ticks, from 40
};

TEST_F(EffectTest, VolumeSlidesTickByTick) {
  // Results are held within 0 to 63. D04 slides on five ticks, 40 - 20 = 20, and with the flag on
  // six, down to 16. D0F and DF0 act on the first tick even without it. The fine forms act once,
  // and the flag does not change that.
  const SlideCase cases[] = {
      {"D04", 0, 'D', 0x04, {40, 36, 32, 28, 24, 20}},
      {"D04 fast", 0x40, 'D', 0x04, {36, 32, 28, 24, 20, 16}},
      {"D0F", 0, 'D', 0x0F, {25, 10, 0, 0, 0, 0}},
      {"DF0", 0, 'D', 0xF0, {55, 63, 63, 63, 63, 63}},
      {"DF4", 0, 'D', 0xF4, {36, 36, 36, 36, 36, 36}},
      {"DF4 fast", 0x40, 'D', 0xF4, {36, 36, 36, 36, 36, 36}},
      {"D2F", 0, 'D', 0x2F, {42, 42, 42, 42, 42, 42}},
      {"D40", 0, 'D', 0x40, {40, 44, 48, 52, 56, 60}},
  };
  for (const auto& c : cases) {
    S3mBuilder b;
    b.song.flags = c.flags;
    b.put(0, 0, 0, note_cell("C-4", 1, 40, c.command, c.x));
    start(b);
    EXPECT_EQ(volumes(6), c.volumes) << c.what;
    mod::module_free(module_);
  }
}

TEST_F(EffectTest, FineSlidesActOnceOnTheFirstTick) {
  struct Case {
    std::uint8_t x;
    int period;
  };
  // A fine step counts four period units and an extra fine one a single unit, so EF3 adds 12 and
  // EE3 adds 3. A longer period is a lower pitch.
  for (const Case& c : {Case{0xF3, 1712 + 12}, Case{0xE3, 1712 + 3}}) {
    S3mBuilder b;
    b.put(0, 0, 0, note_cell("C-4", 1)).put(0, 1, 0, fx('E', c.x));
    start(b);
    rows(1);
    EXPECT_EQ(per_tick(6, [this] { return channel(0).period; }), Values(6, c.period));
    mod::module_free(module_);
  }
}

TEST_F(EffectTest, SlidesMoveTheBasePeriodOnTheOtherTicks) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1)).put(0, 1, 0, fx('E', 0x02)).put(0, 2, 0, fx('F', 0x00));
  start(b);
  rows(1);
  // E02 adds 2 x 4 = 8 on each of the five ticks after the first: 1712 + 40 = 1752. The row after
  // it takes the same five steps back.
  EXPECT_EQ(per_tick(6, [this] { return channel(0).period; }),
            (Values{1712, 1720, 1728, 1736, 1744, 1752}));
  EXPECT_EQ(per_tick(6, [this] { return channel(0).period; }),
            (Values{1752, 1744, 1736, 1728, 1720, 1712}))
      << "F00 takes the E02's parameter";
  // The device must have followed the period back, not just the channel state.
  EXPECT_EQ(device().channels[0].rate, mod::period_to_rate(1712));
}

// A slide up that passes period 0 holds at the lowest period instead of wrapping round to
// the top of the 16-bit range (a very low pitch); fine slides from there hold too.
TEST_F(EffectTest, SlidesPastPeriodZeroHoldAtTheLimit) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1, S3M_NO_VOLUME, 'F', 0x10));
  for (int row = 1; row < 7; ++row) b.put(0, row, 0, fx('F', 0x00));
  b.put(0, 7, 0, fx('F', 0xF1)).put(0, 8, 0, fx('F', 0xE1));
  start(b);
  // Nine rows of six ticks. F10 takes off 16 x 4 = 64 at a time, so 25 slides bring 1712 down to
  // 112 and the next would give 48, under the limit of 64.
  const Values periods = per_tick(9 * 6, [this] { return int{channel(0).output_period}; });
  // A period that wrapped round would show up as a value far above the starting one.
  EXPECT_EQ(*std::max_element(periods.begin(), periods.end()), 1712);
  // These ticks include both fine slides, which start from the limit and must not go under it.
  EXPECT_EQ(Values(periods.end() - 20, periods.end()), Values(20, 64));
  EXPECT_EQ(device().channels[0].rate, mod::period_to_rate(64));
}

TEST_F(EffectTest, PortamentoReachesItsTargetAndClearsIt) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1))
      .put(0, 1, 0, note_cell("C-5", 0, S3M_NO_VOLUME, 'G', 0x40))
      .put(0, 2, 0, fx('G', 0x00));
  start(b);
  rows(1);
  device().clear_calls();
  // G40 moves 64 x 4 = 256 a tick towards C-5 at 856. From 944 a full step would give 688, past
  // the target, so the period stops at 856.
  EXPECT_EQ(per_tick(6, [this] { return channel(0).period; }),
            (Values{1712, 1456, 1200, 944, 856, 856}));
  EXPECT_EQ(channel(0).portamento_target, 0);
  EXPECT_EQ(device().calls_of("play_sound").size(), 0u) << "no new note under portamento";
  // With the target cleared, G00 has nothing to move towards and the period stays put.
  EXPECT_EQ(per_tick(6, [this] { return channel(0).period; }), Values(6, 856));
}

TEST_F(EffectTest, PortamentoWithoutAnEarlierNoteStartsTheNote) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1, S3M_NO_VOLUME, 'G', 0x10));
  start(b);
  mod::player_tick();
  // There is no period to slide from, so the note is played at once at C-4's rate, 14317056 / 1712
  // = 8362.
  EXPECT_EQ(device().calls_of("play_sound"), (Calls{{"play_sound", {0, 8362}}}));
}

TEST_F(EffectTest, VibratoSwingsTheOutputPeriodOnly) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1)).put(0, 1, 0, fx('H', 0x88)).put(0, 2, 0, fx('H', 0x00));
  start(b);
  rows(1);
  // depth 8 x sine / 16, halved: positions 0, 8, 16, 24, 32.
  EXPECT_EQ(per_tick(6, [this] { return channel(0).output_period; }),
            (Values{1712, 1712, 1712 + 45, 1712 + 63, 1712 + 45, 1712}));
  // The swing goes into the output period and leaves the base alone, so a slide or a new row
  // starts from the true pitch.
  EXPECT_EQ(channel(0).period, 1712);
  // The position moves on by the speed, 8, on the five ticks after the first, which makes 40. H00
  // repeats that on the next row and reaches 80.
  EXPECT_EQ(channel(0).vibrato.position, 40);
  rows(1);
  EXPECT_EQ(channel(0).vibrato.position, 80) << "H00 goes on with speed 8";
}

TEST_F(EffectTest, VibratoWaveFourKeepsItsPositionAcrossNotes) {
  // S30 and S34 both pick the sine; the added 4 asks for the position to be kept when a new note
  // starts.
  for (std::uint8_t wave : {0, 4}) {
    S3mBuilder b;
    b.put(0, 0, 0, note_cell("C-4", 1, S3M_NO_VOLUME, 'S', static_cast<std::uint8_t>(0x30 | wave)))
        .put(0, 1, 0, fx('H', 0x44))
        .put(0, 2, 0, note_cell("D-4", 1, S3M_NO_VOLUME, 'H', 0x44));
    start(b);
    rows(2);
    // Speed 4 over the five ticks after the first of row 1.
    EXPECT_EQ(channel(0).vibrato.position, 20);
    // The first tick of row 2 starts the note but does not step the vibrato, so the position shows
    // the reset alone.
    mod::player_tick();
    EXPECT_EQ(channel(0).vibrato.position, wave == 4 ? 20 : 0) << "wave " << int(wave);
    mod::module_free(module_);
  }
}

TEST_F(EffectTest, ArpeggioCyclesThroughItsThreeNotes) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1, S3M_NO_VOLUME, 'J', 0x47));
  start(b);
  // J47 adds 4 and 7 semitones to C-4. The rates come from dividing by the periods of C-4, E-4 and
  // G-4, and the cycle starts again every three ticks.
  const int c4 = 14317056 / 1712, e4 = 14317056 / 1356, g4 = 14317056 / 1140;
  EXPECT_EQ(sent_rates(6), (Values{c4, e4, g4, c4, e4, g4}));
  EXPECT_EQ(channel(0).period, 1712);
}

TEST_F(EffectTest, SampleOffsetStopsPastTheEndAndRestartsInside) {
  struct Case {
    std::uint8_t x;
    bool stopped;
    Calls positions;
  };
  // The parameter counts blocks of 256 samples. O10 asks for 4096, past the end of a 2048-sample
  // instrument, and the channel stops; O04 asks for 1024 and the sound is moved there.
  const Case cases[] = {{0x10, true, {}}, {0x04, false, {{"set_position", {0, 1024}}}}};
  for (const Case& c : cases) {
    S3mBuilder b;
    b.instruments({square_sample(2048)});
    b.put(0, 0, 0, note_cell("C-4", 1, S3M_NO_VOLUME, 'O', c.x));
    start(b);
    mod::player_tick();
    EXPECT_EQ(channel(0).stopped, c.stopped ? 1 : 0) << int(c.x);
    EXPECT_EQ(device().calls_of("set_position"), c.positions) << int(c.x);
    EXPECT_EQ(device().calls_of("stop_sound").size(), c.stopped ? 1u : 0u);
    mod::module_free(module_);
  }
}

TEST_F(EffectTest, SampleOffsetIsKeptUntilAnInstrumentArrives) {
  S3mBuilder b;
  // Long enough that both 1024 and 2048 lie inside, so no offset here stops the channel.
  b.instruments({square_sample(4000)});
  b.put(0, 0, 0, note_cell("C-4", 1, S3M_NO_VOLUME, 'O', 0x04))
      .put(0, 1, 0, note_cell("D-4", 0))
      .put(0, 2, 0, note_cell("E-4", 0, S3M_NO_VOLUME, 'O', 0x00))
      .put(0, 3, 0, note_cell("F-4", 1));
  start(b);
  rows(4);
  EXPECT_EQ(device().calls_of("set_position"),
            (Calls{{"set_position", {0, 1024}},    // O04 restarts the first note
                   {"set_position", {0, 1024}},    // a note without instrument starts there too
                   {"set_position", {0, 1024}},    // so does the next, before its O00 ...
                   {"set_position", {0, 2048}}}))  // ... adds the remembered 4 again
      << "an instrument number clears the offset";
  // The note with an instrument number in row 3 resets the start, which is why that row adds no
  // fifth call.
  EXPECT_EQ(channel(0).start_offset, 0);
}

struct RetrigCase {
  const char* what;
  std::uint8_t x;
  Values retrig_ticks;
  Values volumes;
};

TEST_F(EffectTest, RetrigRestartsAndChangesTheVolume) {
  // The low nibble is the distance in ticks, counted from the first tick of the row; the high one
  // changes the volume at each restart. 7 halves it (40, 20, 10), A adds 2, and E multiplies by
  // one and a half: 60, then 90 held at 63.
  const RetrigCase cases[] = {
      {"Q03", 0x03, {0, 3}, {40, 40, 40, 40, 40, 40}},
      {"Q73", 0x73, {0, 3}, {20, 20, 20, 10, 10, 10}},
      {"QA3", 0xA3, {0, 3}, {42, 42, 42, 44, 44, 44}},
      {"QE2", 0xE2, {0, 2, 4}, {60, 60, 63, 63, 63, 63}},
  };
  for (const auto& c : cases) {
    S3mBuilder b;
    b.put(0, 0, 0, note_cell("C-4", 1, 40, 'Q', c.x));
    start(b);
    Values at, vols;
    for (int t = 0; t < 6; ++t) {
      device().clear_calls();
      mod::player_tick();
      // A restart shows as a jump of the play position. Restarts and volumes are read from the
      // same ticks, so the loop is written out here rather than using ticks_with().
      if (!device().calls_of("set_position").empty()) at.push_back(t);
      vols.push_back(channel(0).volume);
    }
    EXPECT_EQ(at, c.retrig_ticks) << c.what;
    EXPECT_EQ(vols, c.volumes) << c.what;
    mod::module_free(module_);
  }
}

TEST_F(EffectTest, TremorFromAResetState) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1, 40, 'I', 0x23)).put(0, 1, 0, fx('I', 0x23));
  start(b);
  // I23 sounds for 2 + 1 = 3 ticks and is silent for 3 + 1 = 4. From a reset state the first
  // sounding part is one tick short, and the last silence is cut off by the end of the run. The
  // count carries over from row 0 to row 1.
  EXPECT_EQ(sent_volumes(12), (Values{40, 40, 0, 0, 0, 0, 40, 40, 40, 0, 0, 0}));
}

TEST_F(EffectTest, TremoloSwingsTheOutputVolume) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1, 32, 'R', 0x88));
  start(b);
  // The first tick is plain and the second sits at position 0 of the sine. Then depth 8 gives 8 x
  // 180 / 128 = 11 and 8 x 255 / 128 = 15, so 43 and 47 are sent.
  EXPECT_EQ(sent_volumes(4), (Values{32, 32, 32 + 8 * 180 / 128, 32 + 8 * 255 / 128}));
  EXPECT_EQ(channel(0).volume, 32);
}

// Each channel keeps its own loop row and count, so loops on several channels of one row end.
TEST_F(EffectTest, PatternLoopsPlayTheirRowsAndEnd) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> counts;  // SBx on row 15 of channels 0, 1, ..., after SB0 on row 8
    int passes;                        // times rows 8 to 15 are played
  };
  // Play goes on only after a pass in which no channel jumps back. SB2 alone lets go on each third
  // pass, and two equal loops do so together. SB1 lets go on every second pass and SB2 on every
  // third, so they first agree on the sixth.
  const Case cases[] = {
      {"SB2 on one channel", {2}, 3},
      {"SB2 on two channels", {2, 2}, 3},
      {"SB1 and SB2", {1, 2}, 6},
  };
  for (const Case& c : cases) {
    S3mBuilder b;
    for (std::size_t ch = 0; ch < c.counts.size(); ++ch) {
      const int channel = static_cast<int>(ch);
      b.put(0, 8, channel, fx('S', 0xB0)).put(0, 15, channel, fx('S', 0xB0 | c.counts[ch]));
    }
    start(b);
    Values walked;
    for (int i = 0; i < 8 + c.passes * 8 + 2; ++i) {
      // Noted before the row is played, so the list holds the rows in the order they are entered.
      walked.push_back(mod::player.row);
      rows(1);
    }
    Values expected;
    for (int r = 0; r < 8; ++r) expected.push_back(r);
    for (int pass = 0; pass < c.passes; ++pass) {
      for (int r = 8; r < 16; ++r) expected.push_back(r);
    }
    expected.push_back(16);
    expected.push_back(17);
    EXPECT_EQ(walked, expected) << c.what;
    mod::module_free(module_);
  }
}

TEST_F(EffectTest, AFinishedLoopStartsTheNextAfterItself) {
  S3mBuilder b;
  // Neither loop has an SB0. The first goes back to row 0; once it is done its start moves to row
  // 2, so SB1 on row 5 repeats rows 2 to 5 and not the whole pattern.
  b.put(0, 1, 0, fx('S', 0xB2)).put(0, 5, 0, fx('S', 0xB1));
  start(b);
  Values walked;
  for (int i = 0; i < 17; ++i) {
    walked.push_back(mod::player.row);
    rows(1);
  }
  EXPECT_EQ(walked, (Values{0, 1, 0, 1, 0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(EffectTest, PatternDelayRepeatsTheRowsTicks) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1))
      .put(0, 1, 0, fx('S', 0xE2))
      .put(0, 1, 1, fx('E', 0xF1))
      .put(0, 2, 0, note_cell("D-4", 1));
  b.put(0, 0, 1, note_cell("C-4", 1));
  start(b);
  rows(1);
  // SE2 adds two repeats to the row: 3 x 6 = 18 ticks, numbered 0 to 17, so the next note falls on
  // tick 18.
  EXPECT_EQ(ticks_with("play_sound", 20), (Values{18})) << "the delayed row lasts 18 ticks";
  // Each repeat runs the row's first tick again, so EF1 adds its 4 units three times, 12 in all.
  EXPECT_EQ(channel(1).period, 1712 + 3 * 4) << "its fine slide acts three times";
}

TEST_F(EffectTest, NoteDelayStartsTheNoteLateOrNever) {
  struct Case {
    std::uint8_t x;
    Values ticks;
  };
  // A row has six ticks, 0 to 5. SD3 starts the note on tick 3 and SD0 at once, while SD7 names a
  // tick that does not come.
  for (const Case& c : {Case{0xD3, {3}}, Case{0xD7, {}}, Case{0xD0, {0}}}) {
    S3mBuilder b;
    b.put(0, 0, 0, note_cell("C-4", 1, 20, 'S', c.x));
    start(b);
    EXPECT_EQ(ticks_with("play_sound", 6), c.ticks) << std::hex << int(c.x);
    // A note that is never started does not bring its volume either: the channel keeps 63 instead
    // of the 20 in the cell.
    EXPECT_EQ(channel(0).volume, c.ticks.empty() ? 63 : 20);
    mod::module_free(module_);
  }
}

TEST_F(EffectTest, NoteCutStopsAndASlideResumesWhereItStopped) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1, S3M_NO_VOLUME, 'S', 0xC2)).put(0, 1, 0, fx('F', 0x01));
  start(b);
  // Ticks 0 and 1 pass; SC2 cuts on tick 2, the one run next.
  ticks(2);
  device().channels[0].position = 300;  // where the mixer has got to
  EXPECT_EQ(ticks_with("stop_sound", 1), (Values{0}));
  EXPECT_EQ(channel(0).cut, 1);
  EXPECT_EQ(channel(0).cut_position, 300);
  EXPECT_EQ(channel(0).volume, 63) << "the volume is not touched";
  // Finishes the six ticks of the row: two before the cut, the cut itself and these three.
  ticks(3);
  device().clear_calls();
  ticks(2);  // the next row's tick 0 and its first slide
  EXPECT_EQ(device().calls_of("set_position"), (Calls{{"set_position", {0, 300}}}));
  // The slide has taken the channel out of its cut state, so later slides do not jump back to 300
  // again.
  EXPECT_EQ(channel(0).cut, 0);
}

TEST_F(EffectTest, SetPanningOnAStereoDevice) {
  struct Case {
    std::uint8_t x;
    std::uint16_t panning;
    std::int64_t sent;
  };
  // Parameters up to 0x80 are doubled for storing, and the device gets half of what is stored: X40
  // stores 128 and sends 64. XA4 is surround and is sent as 0xA4 = 164. X90 leaves the channel on
  // the left.
  const Case cases[] = {
      {0x40, 128, 64}, {0xA4, mod::PANNING_SURROUND, 164}, {0x90, 0, 0}, {0x80, 256, 128}};
  for (const Case& c : cases) {
    S3mBuilder b;
    b.put(0, 0, 0, fx('X', c.x));
    start(b);  // channel 0 starts on the left
    mod::player_tick();
    EXPECT_EQ(channel(0).panning, c.panning) << std::hex << int(c.x);
    EXPECT_EQ(device().calls_of("set_panning"), (Calls{{"set_panning", {0, c.sent}}}));
    mod::module_free(module_);
  }
}

TEST_F(EffectTest, PanningSixteenAndStereoControl) {
  struct Case {
    char command;
    std::uint8_t x;
    std::uint16_t panning;
    std::int64_t sent;
  };
  // S83 stores 3 x 16 = 48, while from 7 up one is added first: S87 gives 8 x 16 = 128 and S8F
  // 256. SA3 and SAC fit the same rule with 8 flipped in the digit, 11 and 4. Z20 stores 528,
  // whose half is over the device's 128, so 128 is sent.
  const Case cases[] = {{'S', 0x83, 48, 24},   {'S', 0x87, 128, 64}, {'S', 0x8C, 208, 104},
                        {'S', 0x8F, 256, 128}, {'S', 0xA3, 192, 96}, {'S', 0xAC, 64, 32},
                        {'Z', 0x20, 528, 128}};
  for (const Case& c : cases) {
    S3mBuilder b;
    b.put(0, 0, 0, fx(c.command, c.x));
    start(b);
    mod::player_tick();
    EXPECT_EQ(channel(0).panning, c.panning) << c.command << std::hex << int(c.x);
    EXPECT_EQ(device().calls_of("set_panning"), (Calls{{"set_panning", {0, c.sent}}}));
    mod::module_free(module_);
  }
}

TEST_F(EffectTest, PanbrelloSendsWithoutStoringAndTheNextRowRestores) {
  S3mBuilder b;
  b.put(0, 0, 0, fx('Y', 0x88));
  start(b);
  ticks(3);
  EXPECT_EQ(channel(0).panning, 0);
  // The third tick is at position 8 of the sine: 8 x 180 / 64 = 22, halved with rounding up to 11.
  // The stored panning stays at 0.
  EXPECT_EQ(device().channels[0].panning, (8 * 180 / 64 + 1) / 2);
  ticks(3);
  device().clear_calls();
  mod::player_tick();
  // The panbrello's last value would otherwise stay on the device, so the next row sends the
  // stored panning again though it has no effect of its own.
  EXPECT_EQ(device().calls_of("set_panning"), (Calls{{"set_panning", {0, 0}}}));
}

TEST_F(EffectTest, TempoSlidesAndTheirFloor) {
  S3mBuilder b;
  b.put(0, 0, 0, fx('T', 0x05)).put(0, 1, 0, fx('T', 0x10)).put(0, 2, 0, fx('T', 0x0F));
  start(b);
  rows(1);
  EXPECT_EQ(mod::player.tempo, 100);
  // The device's update rate is 40 times the tempo, and must be set again whenever a slide changes
  // it.
  EXPECT_EQ(device().update_rate, 4000);
  rows(1);
  EXPECT_EQ(mod::player.tempo, 100) << "T10 adds 0";
  rows(1);
  // T0F takes off 15 on five ticks, which from 100 would give 25, so the floor of 32 applies.
  EXPECT_EQ(mod::player.tempo, 32) << "never below 32";
}

TEST_F(EffectTest, SpeedTempoAndMasterVolume) {
  S3mBuilder b;
  b.put(0, 0, 0, fx('A', 0x03)).put(0, 0, 1, fx('T', 0x96)).put(0, 0, 2, fx('V', 0x50));
  b.put(0, 1, 0, fx('A', 0x00)).put(0, 1, 1, fx('T', 0x20)).put(0, 1, 2, fx('W', 0x07));
  start(b);
  mod::player_tick();
  EXPECT_EQ(mod::player.speed, 3);
  EXPECT_EQ(mod::player.tempo, 150);
  EXPECT_EQ(device().update_rate, 6000);
  EXPECT_EQ(mod::player.master_volume, 64) << "V50 is held at 64";
  // At speed 3 this covers the last two ticks of row 0 and the first of row 1, where its effects
  // take hold.
  ticks(3);
  EXPECT_EQ(mod::player.speed, 3) << "A00 keeps the speed";
  // T20 is the lowest parameter that sets the tempo directly; anything less is a slide.
  EXPECT_EQ(mod::player.tempo, 32);
  EXPECT_EQ(mod::player.sync_value, 7);
}

TEST_F(EffectTest, MasterVolumeSlides) {
  S3mBuilder b;
  b.song.global_volume = 40;
  b.put(0, 0, 0, fx('N', 0x02)).put(0, 1, 0, fx('N', 0x30)).put(0, 2, 0, fx('N', 0xF4));
  start(b);
  rows(1);
  // N02 takes off 2 on the five ticks after the first: 40 - 10 = 30. N30 then adds 5 x 3 = 15, and
  // NF4 is fine and takes off 4 once.
  EXPECT_EQ(mod::player.master_volume, 30);
  rows(1);
  EXPECT_EQ(mod::player.master_volume, 45);
  rows(1);
  EXPECT_EQ(mod::player.master_volume, 41);
}

TEST_F(EffectTest, FinetuneRewritesTheSamplesSpeed) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1, S3M_NO_VOLUME, 'S', 0x20));
  // The local name does not get in the way of mod:: below, because a name before :: is looked up
  // among namespaces and types alone.
  mod::Module* mod = start(b);
  mod::player_tick();
  // The new speed goes into the sample record inside the module, not the channel, so later notes
  // on that sample use it as well.
  EXPECT_EQ(
      mod::record<mod::Sample>(mod::record<mod::Instrument>(mod->instruments)->samples)->c2_speed,
      7895u);
}

TEST_F(EffectTest, WaveformValues) {
  // The first argument is the position and the second the wave: 0 sine, 1 ramp, 2 square, 3
  // random. Values are magnitudes from 0 to 255; the sign comes from waveform_negative(), so the
  // sine gives 255 at 16 and at 48.
  EXPECT_EQ(mod::waveform_value(0, 0), 0);
  EXPECT_EQ(mod::waveform_value(16, 0), 255);
  EXPECT_EQ(mod::waveform_value(48, 0), 255);
  EXPECT_TRUE(mod::waveform_negative(48));
  EXPECT_EQ(mod::waveform_value(4, 1), 32);
  EXPECT_EQ(mod::waveform_value(36, 1), 255 - 32);
  EXPECT_EQ(mod::waveform_value(9, 2), 255);
  // Wave 3 picks one of the other three at each call, so any of their values at position 4 is
  // right. Repeated draws make a wrong pick likely to show.
  for (int i = 0; i < 50; ++i) {
    const std::uint8_t v = mod::waveform_value(4, 3);
    EXPECT_TRUE(v == mod::HALF_SINE[4] || v == 32 || v == 255) << int(v);
  }
}

// The scaling acts on the magnitude: the second half of a cycle mirrors the first exactly
// (an arithmetic shift of the signed product would round -255 / 128 to -2).
TEST_F(EffectTest, SwingScalesTheMagnitudeThenSignsItAndSteps) {
  struct Case {
    mod::Modulation before;
    int shift;
    int swing;
    std::uint8_t position_after;
  };
  // Each state is speed, depth, position and wave. The result is depth x value >> shift, then
  // signed: 15 x 255 >> 4 = 239. In the last case the ramp at 250 gives 47, so 2 x 47 >> 6 = 1,
  // made negative, and 250 + 16 wraps to 10.
  const Case cases[] = {
      {{4, 1, 16, 2}, 7, 1, 20},     // square, first half: 255 / 128
      {{4, 1, 48, 2}, 7, -1, 52},    // square, second half: -(255 / 128)
      {{8, 15, 16, 0}, 4, 239, 24},  // sine peak, vibrato's shift
      {{8, 15, 48, 0}, 5, -119, 56}, {{16, 2, 250, 1}, 6, -1, 10},  // position wraps at 256
  };
  for (const Case& c : cases) {
    // A copy, because swing() moves the position of the state it is given.
    mod::Modulation m = c.before;
    EXPECT_EQ(mod::swing(m, c.shift), c.swing) << int(c.before.position);
    EXPECT_EQ(m.position, c.position_after);
    EXPECT_EQ(m.depth, c.before.depth);
  }
}

TEST_F(EffectTest, EveryEffectNumberIsDispatchable) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1));
  start(b);
  // Gives channel 0 a playing note first, so the routines called below have real channel state to
  // work on.
  mod::player_tick();
  // Numbers without a name are included: a damaged or odd module can hold them, and a null routine
  // would crash the player.
  for (std::size_t e = 0; e < mod::EFFECT_COUNT; ++e) {
    mod::select_channel(0);
    ASSERT_NE(mod::effects::EFFECT_ROUTINES[e].first_tick, nullptr) << e;
    ASSERT_NE(mod::effects::EFFECT_ROUTINES[e].other_ticks, nullptr) << e;
    mod::effects::EFFECT_ROUTINES[e].first_tick(0x11);
    mod::effects::EFFECT_ROUTINES[e].other_ticks(0x11);
  }
  EXPECT_EQ(mod::EFFECT_NAMES[mod::TREMOR], "Tremor");
  EXPECT_EQ(mod::EFFECT_NAMES[mod::TEMPO_SLIDE], "Tempo slide");
  EXPECT_EQ(mod::EFFECT_NAMES[mod::FUNK_REPEAT], "Funk repeat");
  // A number with no effect behind it has an empty name, yet its two routines were called in the
  // loop above.
  EXPECT_EQ(mod::EFFECT_NAMES[13], "");
}
}  // namespace
