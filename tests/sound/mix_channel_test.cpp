// Channel mixing: the exact positions played through loops, one-shot ends, volume rows and
// panning placements, and store-then-add across channels.
#include <gtest/gtest.h>

#include <vector>

#include "mixer_rig.h"
#include "platform/runtime/far_record.h"

namespace {

constexpr std::uint32_t RATE = 44100;  // a channel at the output rate steps 1.0

std::vector<int> sequence(int from, int to) {  // inclusive, either direction
  std::vector<int> out;
  // The end test sits after the push, so the last value is included and equal bounds give a single
  // element.
  for (int i = from;; i += from <= to ? 1 : -1) {
    out.push_back(i);
    if (i == to) break;
  }
  return out;
}

std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A row holds 256 output values indexed by the raw sample byte, with 80h as silence. The table's
// address is taken from the mixer state at each call, so the result belongs to the rig that is
// current and must not be kept for the next one.
const std::int16_t* volume_row(std::uint32_t row) {
  return reinterpret_cast<const std::int16_t*>(
             machine().host_ptr(sound::mixer::mixer_state.volume_table)) +
         row * 256;
}

}  // namespace

TEST(MixChannel, ForwardLoopPlaysIntoTheLoopThenRoundIt) {
  MixerRig rig;
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  rig.start(0, rig.add(ramp(300), 100, 200, sound::LOOP_ON), RATE);
  auto played = positions_played(rig.mix(450));
  // 200 + 100 + 100 + 50 = 450 frames. The loop end is exclusive here: 199 is followed by 100, and
  // index 200 is never played.
  auto expected =
      concat({sequence(0, 199), sequence(100, 199), sequence(100, 199), sequence(100, 149)});
  EXPECT_EQ(played, expected);
}

TEST(MixChannel, PingPongLoopReflectsOnTheLoopEndIndex) {
  MixerRig rig;
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  rig.start(0, rig.add(ramp(300), 100, 200, sound::LOOP_ON | sound::LOOP_BIDI), RATE);
  std::vector<int> played;
  for (int piece = 0; piece < 4; ++piece) {  // pieces of 137 frames cut runs anywhere
    auto p = positions_played(rig.mix(137));
    played.insert(played.end(), p.begin(), p.end());
  }
  // Unlike the forward loop, this one does play index 200, as the first frame of the way back, and
  // turns at 100. Each end is heard once per turn, so a full cycle is 200 frames.
  auto expected = concat({sequence(0, 199), sequence(200, 101), sequence(100, 199),
                          sequence(200, 101), sequence(100, 199)});
  // Four pieces give 548 frames and the list holds 600. It must stay the longer of the two, as
  // resize would otherwise pad it with zeros.
  expected.resize(played.size());
  EXPECT_EQ(played, expected);
  EXPECT_EQ(sound::mixer::mixer_channel(0).playing, 1);
}

TEST(MixChannel, OneShotPlaysItsFramesAndStops) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t length;
    std::size_t own_frames;
    bool playing_after_first_piece;
  };
  // Step 1.0: exactly L frames. Step 1.5: floor(L / 1.5) frames, the channel stops only in the
  // piece after the one it ends in.
  for (Case c : {Case{RATE, 100, 100, false}, Case{RATE * 3 / 2, 31, 20, true}}) {
    MixerRig rig;
    ASSERT_EQ(sound::mixer::open_channels(1), 0);
    rig.start(0, rig.add(std::vector<std::uint8_t>(c.length, 0xC0)), c.rate);
    auto first = rig.mix(200);
    // C0h is 40h above the silent level 80h and full volume multiplies by 256, so each frame of
    // the sample gives 16384. At step 1.5, 31 / 1.5 = 20.67 gives 20 such frames, and the rest of
    // the piece must be silent.
    for (std::size_t i = 0; i < first.size(); ++i)
      ASSERT_EQ(first[i], i < c.own_frames ? 0x40 * 256 : 0) << "frame " << i;
    EXPECT_EQ(sound::mixer::mixer_channel(0).playing, c.playing_after_first_piece ? 1 : 0);
    // For the 1.5 case this second piece is the one that stops the channel, and it must add no
    // sound while doing so.
    for (std::int16_t v : rig.mix(50)) ASSERT_EQ(v, 0);
    EXPECT_EQ(sound::mixer::mixer_channel(0).playing, 0);
  }
}

TEST(MixChannel, LoopWithoutRoomStopsOnItsFirstMix) {
  MixerRig rig;
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  // Start and end are both 150, so the loop has length zero. Stepping back by that length could
  // never bring position 200 inside, so the channel has to stop instead.
  rig.start(0, rig.add(ramp(300), 150, 150, sound::LOOP_ON), RATE);
  (void)sound::mixer::set_position(0, 200);
  for (std::int16_t v : rig.mix(10)) ASSERT_EQ(v, 0);
  EXPECT_EQ(sound::mixer::mixer_channel(0).playing, 0);
}

TEST(MixChannel, StepLongerThanTheLoopStaysInsideIt) {
  for (std::uint8_t mode :
       {sound::LOOP_ON, static_cast<std::uint8_t>(sound::LOOP_ON | sound::LOOP_BIDI)}) {
    MixerRig rig;
    ASSERT_EQ(sound::mixer::open_channels(1), 0);
    // The loop is 3 samples long and a frame steps 7, so one correction is not enough: going
    // forward, 101 + 7 = 108, then 105, and only then 102. The upper bound below is 103 and not
    // 102 because the ping-pong loop plays its end index.
    rig.start(0, rig.add(ramp(300), 100, 103, mode), RATE * 7);  // 7 samples a frame
    (void)sound::mixer::set_position(0, 101);
    for (int p : positions_played(rig.mix(500))) {
      ASSERT_GE(p, 100);
      ASSERT_LE(p, 103);
    }
    EXPECT_EQ(sound::mixer::mixer_channel(0).playing, 1);
  }
}

TEST(MixChannel, VolumeRowsAndSilentChannelsStillAdvance) {
  struct Case {
    std::uint8_t volume;
    std::uint8_t master;
    std::uint32_t row;
  };
  // The rows fit volume times master over 128, rounded to nearest with halves going up: 1 * 64 /
  // 128 = 0.5 gives row 1, while 1 * 32 / 128 = 0.25 gives row 0, which is silence.
  for (Case c : {Case{64, 64, 32}, Case{1, 64, 1}, Case{32, 64, 16}, Case{1, 32, 0}}) {
    MixerRig rig;
    ASSERT_EQ(sound::mixer::open_channels(1), 0);
    rig.start(0, rig.add(ramp(256)), RATE);
    (void)sound::mixer::set_volume(0, c.volume);
    (void)sound::mixer::set_master_volume(c.master);
    auto mixed = rig.mix(40);
    // The ramp's byte at position i is i and the step is one sample, so the frame number also
    // serves as the index into the row.
    for (std::size_t i = 0; i < mixed.size(); ++i)
      ASSERT_EQ(mixed[i], volume_row(c.row)[i]) << int{c.volume} << "/" << int{c.master};
    std::uint16_t position = 0;
    (void)sound::mixer::get_position(0, position);
    // This holds for row 0 too: a silent channel moves on by 40 samples, so it is in the right
    // place when its volume comes back.
    EXPECT_EQ(position, 40);
  }
  // The table itself: 16-bit output, one channel, unity gain.
  MixerRig rig;
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  // The entries checked fit (byte - 128) * 8 * row: -128 * 256 = -32768, 127 * 256 = 32512, -128 *
  // 128 = -16384 and 1 * 8 = 8.
  EXPECT_EQ(volume_row(32)[0], -32768);
  EXPECT_EQ(volume_row(32)[255], 32512);
  EXPECT_EQ(volume_row(16)[0], -16384);
  EXPECT_EQ(volume_row(1)[129], 8);
  EXPECT_EQ(volume_row(0)[0], 0);
}

TEST(MixChannel, PanningPlacesTheChannelInStereo) {
  struct Case {
    std::uint16_t pan;
    std::uint32_t left_row;  // 99: nothing on that side
    std::uint32_t right_row;
    bool right_negated;
  };
  // The nearer side keeps the full row 32 and the other one falls off. Up to the middle the right
  // row is half the pan value, so 32 gives 16 and 1 gives 0; from there on the left row mirrors
  // it, as (128 - 96) / 2 = 16.
  const Case cases[] = {
      {sound::PAN_LEFT, 32, 99, false},
      {sound::PAN_RIGHT, 99, 32, false},
      {sound::PAN_MIDDLE, 32, 32, false},
      {sound::PAN_SURROUND, 32, 32, true},
      {32, 32, 16, false},
      {96, 16, 32, false},
      {1, 32, 0, false},
  };
  for (const Case& c : cases) {
    MixerRig rig(sound::MODE_STEREO | sound::MODE_16BIT);
    ASSERT_EQ(sound::mixer::open_channels(1), 0);
    rig.start(0, rig.add(ramp(256)), RATE);
    (void)sound::mixer::set_panning(0, c.pan);
    auto mixed = rig.mix(64);
    for (std::size_t f = 0; f < 64; ++f) {
      std::int16_t left = c.left_row == 99 ? 0 : volume_row(c.left_row)[f];
      std::int16_t right = c.right_row == 99 ? 0 : volume_row(c.right_row)[f];
      // Negation is done in int and cut back to 16 bits. An entry of -32768 would become 32768 and
      // wrap to -32768 again, which the comparison must allow for.
      if (c.right_negated) right = static_cast<std::int16_t>(-right);
      ASSERT_EQ(mixed[2 * f], left) << "pan " << c.pan << " frame " << f;
      ASSERT_EQ(mixed[2 * f + 1], right) << "pan " << c.pan << " frame " << f;
    }
  }
}

TEST(MixChannel, FirstChannelStoresLaterChannelsAdd) {
  MixerRig rig(sound::MODE_STEREO | sound::MODE_16BIT);
  ASSERT_EQ(sound::mixer::open_channels(3), 0);
  // Channel 0 stays silent but must still clear the buffer; 1 and 2 add up.
  std::uint16_t h = rig.add(std::vector<std::uint8_t>(50, 0xA0));
  rig.start(1, h, RATE);
  rig.start(2, h, RATE);
  (void)sound::mixer::set_panning(1, sound::PAN_LEFT);
  (void)sound::mixer::set_panning(2, sound::PAN_MIDDLE);
  rig.mix(100);  // leaves the buffer full of the first piece
  // The samples are one-shots of 50 frames and ended during the first piece, so both channels have
  // to be started again.
  rig.start(1, h, RATE);
  rig.start(2, h, RATE);
  auto mixed = rig.mix(100);
  std::int16_t t = volume_row(32)[0xA0];
  for (std::size_t f = 0; f < 100; ++f) {
    // The left side gets both channels and the right side only the one in the middle. From frame
    // 50 on nothing plays, so any value other than zero would be left over from the first piece.
    ASSERT_EQ(mixed[2 * f], f < 50 ? 2 * t : 0) << f;
    ASSERT_EQ(mixed[2 * f + 1], f < 50 ? t : 0) << f;
  }
}

TEST(MixChannel, EmsSampleIsMappedAndAMappingFailureEndsTheStep) {
  MixerRig rig;
  // Detection writes straight into the shared flag and comes before the sample is added, so that
  // the sample's data goes into an EMS block.
  ASSERT_EQ(sound::ems_detect(sound::ems_present), 0);
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  std::uint16_t h = rig.add(ramp(200), 0, 200, sound::LOOP_ON);
  rig.start(0, h, RATE);
  // The main program's own mapping elsewhere must not matter.
  FarPtr other, at;
  ASSERT_EQ(sound::ems_alloc(60000, other), 0);
  ASSERT_EQ(sound::ems_map(other, at), 0);
  EXPECT_EQ(positions_played(rig.mix(10)), sequence(0, 9));

  const sound::mixer::SampleSlot& slot =
      sound::mixer::mixer_sample_slot(static_cast<std::uint16_t>(h - 1));
  Regs r;
  r.ax = 0x4500;  // the handle vanishes behind the mixer's back
  // The number is found by way of the sample's block and its owner record. Function 45h then
  // releases the handle in the driver alone, and the allocator's records still name it.
  r.dx = far_record<sound::EmsHandle>(far_record<sound::EmsBlock>(slot.data).owner).handle;
  rig.machine->int86(0x67, r);
  // The channel is mixed directly, without the rig, so that the status it returns can be seen.
  EXPECT_EQ(sound::mixer::mix_channel(0, 10), 0x8300);  // invalid handle, in the high byte
  // The flag is shared state. It is cleared while the rig still exists, because the handle behind
  // the sample is already gone from the driver.
  sound::ems_present = 0;
}
