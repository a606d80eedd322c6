// The mixer's pacing and output: tick lengths, the margin behind the play position, ticks
// without channels, silence, the 8-bit output table and the levels of the last piece.
#include <gtest/gtest.h>

#include <algorithm>

#include "mixer_rig.h"

namespace {

// Polls once with the play position at `play`; returns the bytes mixed.
std::uint32_t poll_at(std::uint16_t play, std::uint16_t& tick) {
  std::uint16_t before = sound::mixer::mixer_state.write_position;
  (void)sound::mixer::mixer_set_play_position(play);
  EXPECT_EQ(sound::mixer::mixer_poll(tick), 0);
  return (sound::mixer::mixer_state.write_position + sound::mixer::mixer_state.output_length -
          before) %
         sound::mixer::mixer_state.output_length;
}

void scribble(MixerRig& rig) {
  for (std::uint8_t& b : rig.machine->memory().subspan(rig.buffer().linear(),
                                                       sound::mixer::mixer_state.output_length))
    b = 0x5A;
}

}  // namespace

TEST(Mixer, TickLengthFollowsTheUpdateRate) {
  struct Case {
    std::uint16_t rate;
    std::uint16_t mode;
    std::uint32_t bytes;         // at 5000, which mixer_init sets
    std::uint32_t double_speed;  // at 10000
  };
  for (Case c :
       {Case{44100, sound::MODE_STEREO | sound::MODE_16BIT, 3528, 1768},  // 882, 442 frames
        Case{21739, sound::MODE_STEREO | sound::MODE_8BIT, 868, 436},     // 434, 218 frames
        Case{43478, sound::MODE_MONO | sound::MODE_8BIT, 870, 434}}) {    // 869 + 1, 434
    MixerRig rig(c.mode, c.rate);
    EXPECT_EQ(sound::mixer::mixer_state.tick_length, c.bytes) << c.rate;
    (void)sound::mixer::set_update_rate(2 * sound::mixer::INITIAL_UPDATE_RATE);
    EXPECT_EQ(sound::mixer::mixer_state.tick_length, c.double_speed) << c.rate;
    EXPECT_EQ(sound::mixer::mixer_state.tick_bytes_left, c.double_speed) << c.rate;
    EXPECT_NE(sound::mixer::set_update_rate(0), 0);
    EXPECT_EQ(sound::mixer::mixer_state.tick_length, c.double_speed) << c.rate;
  }
}

TEST(Mixer, NothingIsMixedWithin32BytesOfThePlayPosition) {
  MixerRig rig(sound::MODE_STEREO | sound::MODE_16BIT, 44100, 7072);
  std::uint16_t tick = 0;
  EXPECT_EQ(poll_at(31, tick), 0u);
  EXPECT_EQ(poll_at(32, tick), 16u);
  EXPECT_EQ(sound::mixer::mixer_state.last_start, 0);
  EXPECT_EQ(sound::mixer::mixer_state.last_length, 16);
  EXPECT_EQ(poll_at(16 + 31, tick), 0u);
  // The same across the end of the buffer: play just behind write.
  sound::mixer::mixer_state.write_position = 7056;
  EXPECT_EQ(poll_at(15, tick), 0u);
  EXPECT_EQ(poll_at(16, tick), 16u);
  EXPECT_EQ(sound::mixer::mixer_state.write_position, 0);
}

TEST(Mixer, TicksComeAtTheUpdateRateWithoutChannelsAndPiecesEndOnThem) {
  MixerRig rig(sound::MODE_STEREO | sound::MODE_16BIT, 44100, 7072);
  scribble(rig);
  std::uint16_t tick = 0;
  // Play position equal to write position: the whole buffer is free.
  EXPECT_EQ(poll_at(0, tick), 3528u);
  EXPECT_EQ(tick, 1);
  EXPECT_EQ(poll_at(0, tick), 3528u);  // the buffer less the margin holds two ticks
  EXPECT_EQ(tick, 1);
  EXPECT_EQ(poll_at(0, tick), 0u);
  EXPECT_EQ(tick, 0);
  std::uint32_t mixed = 7072 - 16, ticks = 2;
  std::uint16_t play = 7072 - 16;
  for (int event = 0; event < 300; ++event) {
    play = static_cast<std::uint16_t>((play + 1764) % 7072);  // 441 frames a timer event
    do {
      mixed += poll_at(play, tick);
      ticks += tick;
    } while (tick == 1);
  }
  EXPECT_EQ(ticks, mixed / 3528);
  for (std::size_t i = 0; i < rig.output().size(); ++i) ASSERT_EQ(rig.output()[i], 0) << i;
}

TEST(Mixer, EightBitSilenceIsCentredBeforeAndAfterChannels) {
  MixerRig rig(sound::MODE_STEREO | sound::MODE_8BIT, 21739, 1744);
  std::uint16_t tick = 0;
  scribble(rig);
  poll_at(0, tick);
  for (std::size_t i = 0; i < sound::mixer::mixer_state.last_length; ++i)
    ASSERT_EQ(rig.output()[i], 0x80);
  ASSERT_EQ(sound::mixer::open_channels(16), 0);
  ASSERT_EQ(sound::mixer::close_channels(), 0);
  scribble(rig);
  for (int i = 0; i < 8; ++i) poll_at(sound::mixer::mixer_state.write_position, tick);
  for (std::uint8_t b : rig.output()) ASSERT_EQ(b, 0x80);
}

TEST(Mixer, EightBitOutputTableAppliesGainAndClips) {
  MixerRig rig(sound::MODE_STEREO | sound::MODE_8BIT, 21739, 1744);
  ASSERT_EQ(sound::mixer::open_channels(16), 0);
  std::uint16_t a = 0;
  (void)sound::mixer::get_amplification(a);
  EXPECT_EQ(a, 224);
  const std::uint8_t* table = rig.machine->host_ptr(sound::mixer::mixer_state.output_table) + 2048;
  EXPECT_EQ(table[512], 240);
  EXPECT_EQ(table[1200], 255);
  EXPECT_EQ(table[-2048], 0);
  EXPECT_EQ(table[0], 128);
  EXPECT_EQ(table[2048], 255);  // a surround channel's negated minimum
  // Channels at a sixteenth of the range each: row 32 of byte 0 is -2048 / 16.
  const std::int16_t* rows = reinterpret_cast<const std::int16_t*>(
      rig.machine->host_ptr(sound::mixer::mixer_state.volume_table));
  EXPECT_EQ(rows[32 * 256 + 0], -128);
  EXPECT_EQ(rows[32 * 256 + 255], 127);
}

// The vector loops compute the volume table's entries in closed form wherever the mixer
// offers one: 16-bit output at amplification 64 with 2 to 512 channels, 8-bit output with up
// to 256 (its table takes no amplification). Every entry of every row must be the table's.
TEST(Mixer, VolumeTableClosedFormGivesEveryEntryWhereOffered) {
  using sound::mixer::volume_row_forms;
  auto matches_table = [](MixerRig& rig) {
    const std::int16_t* rows = reinterpret_cast<const std::int16_t*>(
        rig.machine->host_ptr(sound::mixer::mixer_state.volume_table));
    for (std::uint32_t r = 0; r < sound::mixer::VOLUME_ROWS; ++r)
      for (std::uint32_t s = 0; s < 256; ++s)
        if (sound::mixer::volume_row_form_entry(volume_row_forms, r,
                                                static_cast<std::uint8_t>(s)) != rows[r * 256 + s])
          return false;
    return true;
  };
  struct Case {
    std::uint16_t mode;
    std::uint16_t most_channels;  // the closed form is offered from 2 (16-bit) or 1 channel on
  };
  for (Case c : {Case{sound::MODE_STEREO | sound::MODE_16BIT, 512},
                 Case{sound::MODE_STEREO | sound::MODE_8BIT, 256}}) {
    MixerRig rig(c.mode);
    const bool eight_bit = (c.mode & sound::MODE_8BIT) != 0;
    for (std::uint16_t n = 1; n <= 600; ++n) {
      ASSERT_EQ(sound::mixer::open_channels(n), 0);
      const bool offered = n <= c.most_channels && (eight_bit || n >= 2);
      ASSERT_EQ(volume_row_forms.valid, offered) << "mode " << c.mode << " channels " << n;
      if (offered) {
        ASSERT_TRUE(matches_table(rig)) << "mode " << c.mode << " channels " << n;
      }
    }
    // Every amplification: 16-bit output's scaling is the identity only at 64. 8-bit output's
    // table does not depend on it; a spread of amplifications does there.
    for (std::uint16_t n : {2, 16}) {
      ASSERT_EQ(sound::mixer::open_channels(n), 0);
      for (std::uint32_t a = 0; a <= 32767; a += eight_bit ? 127 : 1) {
        ASSERT_EQ(sound::mixer::set_amplification(static_cast<std::uint16_t>(a)), 0);
        ASSERT_EQ(volume_row_forms.valid, eight_bit || a == 64) << "amplification " << a;
        if (volume_row_forms.valid) {
          ASSERT_TRUE(matches_table(rig)) << "amplification " << a;
        }
      }
    }
    ASSERT_EQ(sound::mixer::close_channels(), 0);
  }
}

TEST(Mixer, PauseMixesNothingReportsNoTickAndSilences) {
  MixerRig rig(sound::MODE_MONO | sound::MODE_8BIT, 22050, 880);
  scribble(rig);
  (void)sound::mixer::pause_output(1);
  for (std::uint8_t b : rig.output()) ASSERT_EQ(b, 0x80);
  std::uint16_t tick = 9;
  EXPECT_EQ(poll_at(0, tick), 0u);
  EXPECT_EQ(tick, 0);
  (void)sound::mixer::pause_output(0);
  EXPECT_GT(poll_at(0, tick), 0u);
}

TEST(Mixer, LongPiecesAreMixedThroughTheBufferInParts) {
  MixerRig rig(sound::MODE_MONO | sound::MODE_16BIT, 44100,
               16384);  // mix buffer 4096 bytes: 2048 frames
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  rig.start(0, rig.add(ramp(256), 0, 256, sound::LOOP_ON), 44100);
  (void)sound::mixer::set_update_rate(1000);  // 4410 frames a tick
  std::uint16_t tick = 0;
  EXPECT_EQ(poll_at(0, tick), 8820u);
  EXPECT_EQ(tick, 1);
  const auto* out = reinterpret_cast<const std::int16_t*>(rig.output().data());
  for (int f = 0; f < 4410; ++f) ASSERT_EQ(out[f] / 256 + 128, f % 256) << f;
}

TEST(Mixer, LevelsOfTheLastPiece) {
  MixerRig rig(sound::MODE_STEREO | sound::MODE_16BIT, 44100, 7072);
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  std::vector<std::uint8_t> wave(256);
  for (int i = 0; i < 256; ++i) wave[i] = static_cast<std::uint8_t>(i < 128 ? 0x00 : 0xFF);
  rig.start(0, rig.add(wave, 0, 256, sound::LOOP_ON), 44100);
  (void)sound::mixer::set_panning(0, sound::PAN_LEFT);
  std::uint16_t tick = 0, left = 0, right = 0;
  poll_at(0, tick);
  (void)sound::mixer::mixer_get_levels(left, right);
  EXPECT_EQ(left, 63);  // -32768 .. 32512
  EXPECT_EQ(right, 0);
  (void)sound::mixer::close_channels();
  poll_at(0, tick);
  (void)sound::mixer::mixer_get_levels(left, right);
  EXPECT_EQ(left, 0);
}
