// The sequencer: timing, speed and tempo, the walk through the order list with its jumps,
// breaks and wrap-around, the zero-volume stop, panning and the device calls of a row.
#include <gtest/gtest.h>

#include "tests/module/module_fixture.h"

namespace {
using Calls = std::vector<DeviceCall>;

// The tick of each call of `op` while `ticks` ticks run.
std::vector<int> ticks_of(RecordingDevice& d, const std::string& op, int ticks) {
  // The list is cleared before each tick, so whatever it holds afterwards belongs to tick i. A
  // call made twice in one tick is listed twice, and on return the device still holds the calls of
  // the last tick.
  std::vector<int> at;
  for (int i = 0; i < ticks; ++i) {
    d.clear_calls();
    mod::player_tick();
    for (const auto& c : d.calls) {
      if (c.op == op) at.push_back(i);
    }
  }
  return at;
}

class PlayerTest : public ModuleTest {
 protected:
  // (order, row) of each row as it is processed, for `n` rows.
  std::vector<std::pair<int, int>> walk(int n) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n; ++i) {
      // The position is read before the row runs: between rows the player already points at the
      // row it will process next. Reading it after rows(1) would shift the whole walk by one and
      // lose the starting position.
      out.emplace_back(mod::player.order_position, mod::player.row);
      rows(1);
    }
    return out;
  }
};

TEST_F(PlayerTest, RowOfSixTicksAtFiftyHertz) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1)).put(0, 1, 0, note_cell("C-4", 1));
  load(b);
  mod::player_init();
  // player_init alone sets this rate, before any song is started. It is in hundredths of a hertz.
  EXPECT_EQ(device().update_rate, 5000) << "tempo 125: 50 ticks a second";
  mod::player_start(module_);
  EXPECT_EQ(ticks_of(device(), "play_sound", 12), (std::vector<int>{0, 6}));
}

TEST_F(PlayerTest, SpeedAndTempoDefaultsAreWrittenIntoTheModule) {
  struct Case {
    std::uint8_t speed, tempo;
    std::uint16_t speed_out, tempo_out, rate;
  };
  // A speed of 0 becomes 6, and a tempo below 32 becomes 125, so 31 is replaced while 32 is kept.
  // The rate is the tempo in force times 40: 32 gives 1280, or 12.8 ticks a second.
  const Case cases[] = {
      {0, 20, 6, 125, 5000}, {3, 32, 3, 32, 1280}, {6, 31, 6, 125, 5000}, {4, 255, 4, 255, 10200}};
  for (const Case& c : cases) {
    S3mBuilder b;
    b.song.initial_speed = c.speed;
    b.song.initial_tempo = c.tempo;
    mod::Module* mod = load(b);
    mod::player_init();
    mod::player_start(module_);
    EXPECT_EQ(mod->initial_speed, c.speed_out);
    EXPECT_EQ(mod->initial_tempo, c.tempo_out);
    EXPECT_EQ(mod::player.speed, c.speed_out);
    EXPECT_EQ(mod::player.tempo, c.tempo_out);
    EXPECT_EQ(device().update_rate, c.rate);
    // The next case loads into module_ again, so this module is stopped and freed while module_
    // still refers to it.
    mod::player_stop();
    mod::module_free(module_);
  }
}

TEST_F(PlayerTest, StartSetsChannelsAndPanning) {
  S3mBuilder b;
  b.enable_channels(4);
  for (int ch = 0; ch < 4; ++ch) b.put(0, 0, ch, note_cell("C-4", 1));
  load(b);
  mod::player_init();
  device().clear_calls();
  mod::player_start(module_);
  // The device is sent half the channel's panning: channel 1 holds 256 and 128 goes out.
  EXPECT_EQ(device().calls_of("set_panning"), (Calls{{"set_panning", {0, 0}},
                                                     {"set_panning", {1, 128}},
                                                     {"set_panning", {2, 0}},
                                                     {"set_panning", {3, 128}}}));
  const mod::ChannelState& c = channel(1);
  EXPECT_EQ(c.instrument, -1);
  EXPECT_EQ(c.note, mod::NO_NOTE);
  EXPECT_EQ(c.volume, 63);
  EXPECT_EQ(c.output_volume, 63);
  EXPECT_EQ(c.panning, 256);
  EXPECT_EQ(mod::player.sync_value, -1);
}

TEST_F(PlayerTest, MonoDeviceGetsNoPanning) {
  RecordingDevice mono(sound::MODE_MONO | sound::MODE_8BIT);
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1, S3M_NO_VOLUME, 'X', 0x20));
  start(b);
  rows(1);
  // start() clears only the fixture's own device, so this list still holds what the mono device
  // received during player_start as well as during the row.
  EXPECT_TRUE(mono.calls_of("set_panning").empty());
  EXPECT_EQ(channel(0).panning, 128);
}

TEST_F(PlayerTest, RowSendsSampleNoteVolumeAndRate) {
  S3mSampleData s = square_sample(1000);
  s.volume = 40;
  S3mBuilder b;
  b.instruments({s});
  b.put(0, 0, 0, note_cell("C-4", 1));
  start(b);
  mod::player_tick();
  // The cell carries no volume, so the sample's own 40 is sent. The rate is 14317056 / 1712 =
  // 8362.7, cut to 8362, just under the sample's nominal 8363.
  EXPECT_EQ(device().calls, (Calls{{"set_sample", {0, 1}},
                                   {"play_sound", {0, 8362}},
                                   {"set_volume", {0, 40}},
                                   {"set_rate", {0, 8362}}}));
  const mod::ChannelState& c = channel(0);
  // A note keeps its octave in the high four bits and its semitone in the low four, so C-4 is
  // 0x40. The cell counts instruments from 1 and the channel state from 0.
  EXPECT_EQ(c.note, 0x40);
  EXPECT_EQ(c.period, 1712);
  EXPECT_EQ(c.instrument, 0);
  EXPECT_NE(c.flags & mod::CHANNEL_NOTE_PRESENT, 0);
}

TEST_F(PlayerTest, MasterVolumeScalesTheSentVolume) {
  S3mBuilder b;
  b.song.global_volume = 32;
  b.put(0, 0, 0, note_cell("C-4", 1, 50));
  start(b);
  mod::player_tick();
  // 50 * 32 / 64 = 25: a global volume of 64 would be full scale.
  EXPECT_EQ(device().calls_of("set_volume"), (Calls{{"set_volume", {0, 25}}}));
}

TEST_F(PlayerTest, PeriodsFollowNotesAndSampleSpeed) {
  struct Case {
    const char* note;
    std::uint32_t c2;
    std::uint16_t period;
  };
  // An octave up halves the period (1712 to 856), and so does doubling the sample's speed. C-0 is
  // four octaves down: 1712 * 16 = 27392.
  const Case cases[] = {{"C-4", 8363, 1712}, {"C-5", 8363, 856}, {"A-4", 8363, 1016},
                        {"C-4", 16726, 856}, {"B-9", 8363, 28},  {"C-0", 8363, 27392}};
  for (const Case& c : cases) {
    S3mSampleData s = square_sample(100);
    s.c2_speed = c.c2;
    S3mBuilder b;
    b.instruments({s});
    start(b);
    // No tick has run, so the channel and sample that a row would have selected are set by hand.
    // note_to_period is passed only the note and gets the sample's speed through the player's
    // state.
    mod::select_channel(0);
    mod::player.current_sample = mod::record<mod::Sample>(
        mod::record<mod::Instrument>(mod::record<mod::Module>(module_)->instruments)->samples);
    EXPECT_EQ(mod::note_to_period(s3m_note(c.note)), c.period) << c.note << " " << c.c2;
    mod::module_free(module_);
  }
  EXPECT_EQ(mod::period_to_rate(1712), 8362u);  // 14317056 / 1712, truncated
  // Period 0 gives rate 0 instead of a division by zero.
  EXPECT_EQ(mod::period_to_rate(0), 0u);
}

TEST_F(PlayerTest, PeriodsAreHeldToTheirLimits) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("B-9", 1)).put(0, 1, 0, note_cell("C-0", 1));
  start(b);
  rows(1);
  // B-9 works out to 28 and is raised to the lower limit of 64. C-0 at 27392 passes unchanged.
  EXPECT_EQ(channel(0).period, 64);
  rows(1);
  EXPECT_EQ(channel(0).period, 27392);
  mod::module_free(module_);

  S3mBuilder amiga = b;
  // With this flag the limits narrow to 452 and 3424, so the same two notes are now held at both
  // ends.
  amiga.song.flags = 0x10;
  start(amiga);
  rows(1);
  EXPECT_EQ(channel(0).period, 452);
  rows(1);
  EXPECT_EQ(channel(0).period, 3424);
}

TEST_F(PlayerTest, WrapsToTheRestartPositionAfterTheLastRow) {
  S3mBuilder b;
  b.orders({0, 1});
  b.put(0, 0, 0, note_cell("C-4", 1));
  start(b);
  const auto walked = walk(129);
  // A pattern has 64 rows, so index 63 is the last row of order 0, 64 opens order 1, and 128 is
  // the first row after the wrap.
  EXPECT_EQ(walked[63], (std::pair{0, 63}));
  EXPECT_EQ(walked[64], (std::pair{1, 0}));
  EXPECT_EQ(walked[128], (std::pair{0, 0}));
}

TEST_F(PlayerTest, JumpOntoSkipMarkersLandsOnTheNextPattern) {
  S3mBuilder b;
  b.orders({0, 1, 254, 254, 2});
  b.put(0, 0, 0, fx('B', 2));
  start(b);
  // The jump names order 2, which holds a 254, as does order 3, so play resumes at order 4.
  EXPECT_EQ(walk(2), (std::vector<std::pair<int, int>>{{0, 0}, {4, 0}}));
}

TEST_F(PlayerTest, BreakOnTheLastOrderGoesToTheRestartPosition) {
  S3mBuilder b;
  b.orders({0, 1});
  b.put(0, 0, 0, fx('C', 0x00)).put(1, 0, 0, fx('C', 0x05));
  start(b);
  // The second break has no order after it, so the order wraps to 0, yet its row 5 still applies.
  EXPECT_EQ(walk(3), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 5}}));
}

TEST_F(PlayerTest, BreaksReadTheirRowAsDecimalDigits) {
  struct Case {
    std::uint8_t parameter;
    int row;
  };
  // 0x32 is read as 3 * 10 + 2 = 32, not as 50. Results above 63 lie outside the pattern and fall
  // back to row 0, as 64 and 99 show.
  for (const Case& c : {Case{0x32, 32}, Case{0x99, 0}, Case{0x63, 63}, Case{0x64, 0}}) {
    S3mBuilder b;
    b.orders({0, 1});
    b.put(0, 0, 0, fx('C', c.parameter));
    start(b);
    EXPECT_EQ(walk(2)[1], (std::pair{1, c.row})) << std::hex << int(c.parameter);
    mod::module_free(module_);
  }
}

TEST_F(PlayerTest, JumpWithBreakGoesToTheRowOfTheTargetOrder) {
  S3mBuilder b;
  b.orders({0, 1, 2});
  b.put(0, 0, 0, fx('B', 2)).put(0, 0, 1, fx('C', 0x10));
  start(b);
  // Both effects sit on the same row in different channels: the jump supplies the order, the break
  // the row, with 0x10 read as decimal 10.
  EXPECT_EQ(walk(2)[1], (std::pair{2, 10}));
}

TEST_F(PlayerTest, FirstOrderSkipMarkerStartsThroughTheSkipRule) {
  S3mBuilder b;
  b.orders({254, 1});
  b.put(1, 0, 0, note_cell("C-4", 1));
  start(b);
  // The marker is already passed when player_start returns, before the first tick.
  EXPECT_EQ(mod::player.order_position, 1);
  mod::player_tick();
  EXPECT_EQ(device().calls_of("play_sound").size(), 1u);
}

TEST_F(PlayerTest, OnlySkipMarkersMeansNothingToPlay) {
  S3mBuilder b;
  b.orders({254, 254, 254});
  start(b);
  EXPECT_TRUE(mod::player.nothing_to_play);
  ticks(100);  // returns at once every time
  EXPECT_TRUE(device().calls_of("play_sound").empty());
}

TEST_F(PlayerTest, ZeroVolumeChannelStopsOnItsFourthSilentRow) {
  S3mBuilder b;
  b.song.flags = 0x08;
  b.put(0, 0, 0, note_cell("C-4", 1, 0));
  start(b);
  std::vector<int> stop_rows;
  for (int r = 0; r < 8; ++r) {
    device().clear_calls();
    rows(1);
    if (!device().calls_of("stop_sound").empty()) stop_rows.push_back(r);
  }
  // Row 0, which starts the note, is not counted; rows 1 to 4 are the silent ones. The single
  // entry also shows that the stop is not sent again on rows 5 to 7.
  EXPECT_EQ(stop_rows, (std::vector<int>{4}));
  EXPECT_EQ(channel(0).stopped, 1);
}

TEST_F(PlayerTest, WithoutTheFlagSilentChannelsPlayOn) {
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1, 0));
  start(b);
  rows(8);
  EXPECT_TRUE(device().calls_of("stop_sound").empty());
}

TEST_F(PlayerTest, NoteOffStopsAndEmptyInstrumentFallsSilent) {
  S3mBuilder b;
  b.instruments({square_sample(100), std::nullopt});
  b.put(0, 0, 0, note_cell("C-4", 1)).put(0, 1, 0, note_cell("^^", 0));
  b.put(0, 0, 1, note_cell("C-4", 2));
  start(b);
  rows(1);
  // Calls are not cleared between the two rows, so these counts run from the start of row 0.
  EXPECT_EQ(device().calls_on("play_sound", 1).size(), 0u) << "instrument 2 has no sample";
  EXPECT_EQ(device().calls_on("stop_sound", 1).size(), 1u);
  rows(1);
  EXPECT_EQ(device().calls_on("stop_sound", 0).size(), 1u);
  EXPECT_EQ(channel(0).stopped, 1);
}

TEST_F(PlayerTest, SurroundPanningIsSentAs164) {
  S3mBuilder b;
  b.put(0, 0, 0, fx('X', 0xA4));
  start(b);
  mod::player_tick();
  EXPECT_EQ(channel(0).panning, mod::PANNING_SURROUND);
  // 0xA4 is 164, sent as it stands and not halved like an ordinary position. start() has dropped
  // the calls of player_start, so this one comes from the row.
  EXPECT_EQ(device().calls_of("set_panning"), (Calls{{"set_panning", {0, 164}}}));
}

TEST_F(PlayerTest, ExitHookStopsAndReleasesTheModule) {
  S3mBuilder b;
  start(b);
  device().clear_calls();
  // The hook is called directly, as program exit would do. It has to clear exit_proc itself as
  // well as drop the module, and the one remove_sample shows that the sample was given back to the
  // device.
  exit_proc();
  EXPECT_TRUE(mod::player.module.is_nil());
  EXPECT_EQ(exit_proc, nullptr);
  EXPECT_EQ(device().calls_of("remove_sample").size(), 1u);
}
}  // namespace
