// The sound device as the player sees it: the slot order of the table and what each channel
// and sample operation stores and reports.
#include <gtest/gtest.h>

#include "mixer_rig.h"
#include "platform/runtime/heap.h"

// Checks the sound device record and the mixer operations behind it by calling the operations
// directly, then reading results through the getters or from the channel, sample slot and mixer
// state itself. The first test covers the unit's initialisation alone; the others each build a
// MixerRig, and those that touch a channel open channels first. Samples registered through the rig
// give handles that count from 1, so handle h lives in slot h - 1. Operations report 0 when
// accepted, while a channel operation given an index past the open count hands that index back.
TEST(SoundDevice, UnitInitialisationZeroesTheCardAndFillsEverySlotInOrder) {
  // The record is dirtied first, so the zeros and the filled slots seen afterwards can only come
  // from sound_device_init. The pointer is aimed at the record for the same reason: initialising
  // must leave no device selected.
  sound::sound_device_record.port = 0x220;
  sound::sound_device_record.ops.stop_sound = nullptr;
  sound::sound_device = &sound::sound_device_record;
  sound::sound_device_init();
  EXPECT_EQ(sound::sound_device, nullptr);
  EXPECT_EQ(sound::sound_device_record.port, 0);
  EXPECT_EQ(sound::sound_device_record.irq, 0);
  EXPECT_EQ(sound::sound_device_record.dma, 0);
  EXPECT_EQ(sound::sound_device_record.name, nullptr);
  const sound::SoundDeviceOps& ops = sound::sound_device_record.ops;
  // Operations of one signature are easily swapped in a positional table.
  EXPECT_EQ(ops.get_mix_rate, &sound::mixer::get_mix_rate);
  EXPECT_EQ(ops.get_output_mode, &sound::mixer::get_output_mode);
  EXPECT_EQ(ops.open_channels, &sound::mixer::open_channels);
  EXPECT_EQ(ops.close_channels, &sound::mixer::close_channels);
  EXPECT_EQ(ops.clear_channels, &sound::mixer::clear_channels);
  EXPECT_EQ(ops.set_mute_all, &sound::mixer::set_mute_all);
  EXPECT_EQ(ops.pause_output, &sound::mixer::pause_output);
  EXPECT_EQ(ops.set_master_volume, &sound::mixer::set_master_volume);
  EXPECT_EQ(ops.get_master_volume, &sound::mixer::get_master_volume);
  EXPECT_EQ(ops.set_amplification, &sound::mixer::set_amplification);
  EXPECT_EQ(ops.get_amplification, &sound::mixer::get_amplification);
  EXPECT_EQ(ops.play_sound, &sound::mixer::play_sound);
  EXPECT_EQ(ops.stop_sound, &sound::mixer::stop_sound);
  EXPECT_EQ(ops.set_rate, &sound::mixer::set_rate);
  EXPECT_EQ(ops.get_rate, &sound::mixer::get_rate);
  EXPECT_EQ(ops.set_volume, &sound::mixer::set_volume);
  EXPECT_EQ(ops.get_volume, &sound::mixer::get_volume);
  EXPECT_EQ(ops.set_sample, &sound::mixer::set_sample);
  EXPECT_EQ(ops.get_sample, &sound::mixer::get_sample);
  EXPECT_EQ(ops.set_position, &sound::mixer::set_position);
  EXPECT_EQ(ops.get_position, &sound::mixer::get_position);
  EXPECT_EQ(ops.set_panning, &sound::mixer::set_panning);
  EXPECT_EQ(ops.get_panning, &sound::mixer::get_panning);
  EXPECT_EQ(ops.set_channel_mute, &sound::mixer::set_channel_mute);
  EXPECT_EQ(ops.add_sample, &sound::mixer::add_sample);
  EXPECT_EQ(ops.remove_sample, &sound::mixer::remove_sample);
  EXPECT_EQ(ops.set_update_rate, &sound::mixer::set_update_rate);
  EXPECT_EQ(ops.get_channel_status, &sound::mixer::get_channel_status);
}

TEST(SoundDevice, ChannelIndexBeyondTheCountIsReturnedAndChangesNothing) {
  MixerRig rig;
  ASSERT_EQ(sound::mixer::open_channels(4), 0);
  // Channel 3 is the last valid index of four. Its volume of 20 is a marker that would change if
  // the rejected write to index 4 were clamped onto it.
  ASSERT_EQ(sound::mixer::set_volume(3, 20), 0);
  std::uint8_t volume = 0;
  // The 9 is a marker: a refused get_sample must leave the caller's variable alone rather than
  // clear it.
  std::uint16_t handle = 9;
  std::uint32_t rate = 9;
  EXPECT_EQ(sound::mixer::set_volume(4, 50), 4);
  EXPECT_EQ(sound::mixer::get_volume(4, volume), 4);
  EXPECT_EQ(sound::mixer::set_rate(4, 8000), 4);
  EXPECT_EQ(sound::mixer::get_rate(4, rate), 4);
  EXPECT_EQ(sound::mixer::play_sound(7, 8000), 7);
  EXPECT_EQ(sound::mixer::get_sample(4, handle), 4);
  EXPECT_EQ(sound::mixer::set_panning(4, 0), 4);
  EXPECT_EQ(handle, 9);
  ASSERT_EQ(sound::mixer::get_volume(3, volume), 0);
  EXPECT_EQ(volume, 20);
}

TEST(SoundDevice, VolumeKeepsTheLowByteThenClamps) {
  MixerRig rig;
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  struct Case {
    int given;
    std::uint8_t stored;
  };
  // The order of the two steps shows only in the last case: 300 is 0x12C, its low byte 0x2C is 44,
  // and that is under the limit of 64. Clamping the wide value first would give 64. 200 fits in a
  // byte, so it reaches the clamp whole and becomes 64.
  for (Case c : {Case{0, 0}, Case{64, 64}, Case{65, 64}, Case{200, 64}, Case{300, 44}}) {
    int given = c.given;  // as a caller holding a wider value passes it
    (void)sound::mixer::set_volume(0, static_cast<std::uint8_t>(given));
    std::uint8_t volume = 0;
    (void)sound::mixer::get_volume(0, volume);
    EXPECT_EQ(volume, c.stored) << c.given;
  }
  (void)sound::mixer::set_master_volume(99);
  std::uint8_t master = 0;
  (void)sound::mixer::get_master_volume(master);
  EXPECT_EQ(master, 64);
}

TEST(SoundDevice, PanningIsStoredAroundTheMiddleAndReadBackUnderEitherStereoSetting) {
  MixerRig rig(sound::MODE_STEREO | sound::MODE_16BIT);
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  struct Case {
    std::uint16_t pan;
    std::int8_t stored;
    std::int8_t stored_reversed;
    std::int16_t reported;
  };
  // The stored value is the pan less 64, so 32 becomes -32, and reversed stereo flips its sign.
  // Surround is a marker and not a place between left and right: it is stored as -92, outside -64
  // to 64, under both settings and reads back as 100.
  const Case cases[] = {
      {sound::PAN_LEFT, -64, 64, -64},      {sound::PAN_MIDDLE, 0, 0, 0},
      {sound::PAN_RIGHT, 64, -64, 64},      {32, -32, 32, -32},
      {sound::PAN_SURROUND, -92, -92, 100},
  };
  for (std::uint16_t reverse : {0, 1}) {
    (void)sound::mixer::mixer_set_reverse_stereo(reverse);
    for (const Case& c : cases) {
      (void)sound::mixer::set_panning(0, c.pan);
      EXPECT_EQ(sound::mixer::mixer_channel(0).panning, reverse ? c.stored_reversed : c.stored)
          << c.pan;
      // Under reversed stereo get_panning has to undo the flip: left is stored as 64 but still
      // reported as -64, so a caller never sees the setting.
      std::int16_t pan = 0;
      (void)sound::mixer::get_panning(0, pan);
      EXPECT_EQ(pan, c.reported) << c.pan;
    }
  }
}

TEST(SoundDevice, SetPositionFollowsTheSampleAndItsLoop) {
  MixerRig rig;
  ASSERT_EQ(sound::mixer::open_channels(3), 0);
  // All three samples hold 300 bytes and differ only in looping, so the different outcomes below
  // come from the loop flags alone. Both loops run from 100 to 200.
  std::uint16_t one_shot = rig.add(ramp(300));
  std::uint16_t forward = rig.add(ramp(300), 100, 200, sound::LOOP_ON);
  std::uint16_t ping_pong = rig.add(ramp(300), 100, 200, sound::LOOP_ON | sound::LOOP_BIDI);
  (void)sound::mixer::set_sample(0, one_shot);
  (void)sound::mixer::set_sample(1, forward);
  (void)sound::mixer::set_sample(2, ping_pong);
  // Setting a position inside the sample also starts the channel; no play_sound is needed. 50 lies
  // before the loop start and is taken as it is.
  for (std::uint16_t ch = 0; ch < 3; ++ch) (void)sound::mixer::set_position(ch, 50);
  for (std::uint16_t ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(sound::mixer::mixer_channel(ch).playing, 1);
    // The channel keeps its position in fixed point with 16 fraction bits, while get_position
    // reports whole samples.
    EXPECT_EQ(sound::mixer::mixer_channel(ch).position, 50u << 16);
  }
  // 300 is one past the last sample, 299, and also past both loop ends. The one-shot channel
  // stops, the forward loop goes back to its start at 100, and the ping-pong loop goes to its end
  // at 200 and runs backwards.
  for (std::uint16_t ch = 0; ch < 3; ++ch) (void)sound::mixer::set_position(ch, 300);
  EXPECT_EQ(sound::mixer::mixer_channel(0).playing, 0);
  std::uint16_t position = 0;
  (void)sound::mixer::get_position(0, position);
  EXPECT_EQ(position, 50);  // a stopped channel keeps where it was
  (void)sound::mixer::get_position(1, position);
  EXPECT_EQ(position, 100);
  EXPECT_EQ(sound::mixer::mixer_channel(1).direction, 1);
  (void)sound::mixer::get_position(2, position);
  EXPECT_EQ(position, 200);
  EXPECT_EQ(sound::mixer::mixer_channel(2).direction, -1);
}

TEST(SoundDevice, PlaySoundAndRateOfStoppedChannels) {
  MixerRig rig;
  ASSERT_EQ(sound::mixer::open_channels(2), 0);
  std::uint16_t h = rig.add(ramp(100));
  std::uint32_t rate = 0;
  // Without a sample the position and playing state stay, the rate is set.
  EXPECT_EQ(sound::mixer::play_sound(1, 11025), 0);
  EXPECT_EQ(sound::mixer::mixer_channel(1).playing, 0);
  EXPECT_EQ(sound::mixer::mixer_channel(1).rate, 11025u);

  rig.start(0, h, 22050);
  (void)sound::mixer::get_rate(0, rate);
  EXPECT_EQ(rate, 22050u);
  std::uint16_t status = 0;
  (void)sound::mixer::get_channel_status(0, status);
  EXPECT_EQ(status, 1);
  (void)sound::mixer::stop_sound(0);
  (void)sound::mixer::get_rate(0, rate);
  // A stopped channel reports rate 0, but the rate itself is kept: set_position below restarts the
  // channel and 22050 is reported again without being set anew.
  EXPECT_EQ(rate, 0u);
  (void)sound::mixer::get_channel_status(0, status);
  EXPECT_EQ(status, 0);
  (void)sound::mixer::set_position(0, 10);
  (void)sound::mixer::get_rate(0, rate);
  EXPECT_EQ(rate, 22050u);
  (void)sound::mixer::set_channel_mute(0, 1);
  (void)sound::mixer::get_channel_status(0, status);
  // The channel was restarted by set_position above, so it is the mute that brings the status to 0
  // here.
  EXPECT_EQ(status, 0);
}

TEST(SoundDevice, SetSampleTakesDefaultVolumeAndReappliesBounds) {
  MixerRig rig;
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  // The last argument is the sample's default volume. 40 and 10 differ so that the volume read
  // later tells which sample the channel took it from.
  std::uint16_t longer = rig.add(ramp(300), 0, 0, 0, 40);
  std::uint16_t shorter = rig.add(ramp(50), 0, 0, 0, 10);
  rig.start(0, longer, 44100);
  (void)sound::mixer::set_position(0, 120);
  EXPECT_EQ(sound::mixer::set_sample(0, 0), 0);    // ignored
  EXPECT_EQ(sound::mixer::set_sample(0, 200), 0);  // a free slot: ignored
  std::uint16_t handle = 0;
  (void)sound::mixer::get_sample(0, handle);
  EXPECT_EQ(handle, longer);
  std::uint8_t volume = 0;
  (void)sound::mixer::get_volume(0, volume);
  EXPECT_EQ(volume, 40);
  (void)sound::mixer::set_sample(0, shorter);  // position 120 lies beyond the new sample: it stops
  (void)sound::mixer::get_volume(0, volume);
  EXPECT_EQ(volume, 10);
  EXPECT_EQ(sound::mixer::mixer_channel(0).playing, 0);
  // The new sample's length is taken over even though the change stopped the channel.
  EXPECT_EQ(sound::mixer::mixer_channel(0).length, 50);
}

TEST(SoundDevice, EmptySampleRegistersWithoutData) {
  MixerRig rig;
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  std::uint16_t handle = 0;
  // Starts as a non-nil address, so finding nil afterwards proves that add_sample wrote it.
  FarPtr address{1, 1};
  // The type asked for is unsigned 8-bit and the source address is not nil, but with a length of 0
  // the slot is marked SAMPLE_EMPTY. It still uses up a handle.
  ASSERT_EQ(sound::mixer::add_sample(FarPtr{0, 0x2000}, sound::mixer::SAMPLE_UNSIGNED_8BIT, 0, 0, 0,
                                     64, 0, 1, handle, address),
            0);
  EXPECT_EQ(handle, 1);
  EXPECT_TRUE(address.is_nil());
  EXPECT_EQ(sound::mixer::mixer_sample_slot(0).in_use, 1);
  EXPECT_EQ(sound::mixer::mixer_sample_slot(0).type, sound::mixer::SAMPLE_EMPTY);
  (void)sound::mixer::set_sample(0, handle);
  (void)sound::mixer::set_position(0, 0);
  // Position 0 would start a sample with data; here there is nothing at 0 to play, so the channel
  // stays stopped.
  EXPECT_EQ(sound::mixer::mixer_channel(0).playing, 0);
}

TEST(SoundDevice, CopiesGoToEmsWhenPresentElseConventionalAndAreFreedAgain) {
  for (bool with_ems : {true, false}) {
    MixerRig rig;
    if (with_ems) {
      ASSERT_EQ(sound::ems_detect(sound::ems_present), 0);
    }
    // Both baselines are taken after the rig is built and before the sample is added, so the later
    // differences belong to the sample alone.
    std::uint32_t heap_before = heap_mem_avail();
    std::uint32_t ems_before = with_ems ? sound::ems_free_bytes() : 0;
    std::uint16_t h = rig.add(ramp(20000));
    const sound::mixer::SampleSlot& slot =
        sound::mixer::mixer_sample_slot(static_cast<std::uint16_t>(h - 1));
    EXPECT_EQ(slot.owned, 1);
    if (with_ems) {
      EXPECT_EQ(slot.storage, sound::mixer::STORAGE_EMS);
      // The 20000 bytes are charged as one whole EMS_HANDLE_BYTES, not by their length.
      EXPECT_EQ(sound::ems_free_bytes(), ems_before - sound::EMS_HANDLE_BYTES);
      FarPtr at;
      // In EMS the slot's data is not an address to read from: ems_map turns it into one first.
      // The conventional branch reads through slot.data directly. Either way byte 1234 of the ramp
      // is 1234 & 0xFF = 210.
      ASSERT_EQ(sound::ems_map(slot.data, at), 0);
      EXPECT_EQ(rig.machine->read8(at.linear() + 1234), 1234 & 0xFF);
    } else {
      EXPECT_EQ(slot.storage, sound::mixer::STORAGE_CONVENTIONAL);
      EXPECT_EQ(rig.machine->read8(slot.data.linear() + 1234), 1234 & 0xFF);
    }
    EXPECT_EQ(sound::mixer::remove_sample(h), 0);
    EXPECT_EQ(sound::mixer::mixer_sample_slot(static_cast<std::uint16_t>(h - 1)).in_use, 0);
    EXPECT_EQ(heap_mem_avail(), heap_before);
    if (with_ems) {
      EXPECT_EQ(sound::ems_free_bytes(), ems_before);
      (void)sound::ems_free_all();
      // The flag outlives the rig. Left set, it would carry over into the second pass, which
      // expects the copy in conventional memory.
      sound::ems_present = 0;
    }
  }
}

TEST(SoundDevice, AllSlotsTakenRegistersNothing) {
  MixerRig rig;
  std::uint16_t handle = 0;
  FarPtr address;
  // Empty samples take a slot but bring no data, so it is the table that runs out and not the
  // memory.
  for (int i = 0; i < sound::MAX_SAMPLES; ++i)
    ASSERT_EQ(sound::mixer::add_sample(NIL_PTR, sound::mixer::SAMPLE_EMPTY, 0, 0, 0, 0, 0, 0,
                                       handle, address),
              0);
  EXPECT_EQ(handle, sound::MAX_SAMPLES);
  EXPECT_NE(sound::mixer::add_sample(NIL_PTR, sound::mixer::SAMPLE_EMPTY, 0, 0, 0, 0, 0, 0, handle,
                                     address),
            0);
  // A failed add overwrites the handle of the last good one with 0, and remove_sample accepts that
  // 0 without an error.
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(sound::mixer::remove_sample(0), 0);
  EXPECT_EQ(sound::mixer::remove_sample(257), 0);
}

TEST(SoundDevice, OpenSetsAmplificationAndClearsChannels) {
  struct Case {
    std::uint16_t mode;
    std::uint16_t count;
    std::uint16_t amplification;
  };
  // The first and last cases share stereo and 16 channels, yet give 224 and 64: the default
  // amplification depends on the sample width as well.
  for (Case c : {Case{sound::MODE_STEREO | sound::MODE_8BIT, 16, 224},
                 Case{sound::MODE_MONO | sound::MODE_8BIT, 4, 64},
                 Case{sound::MODE_STEREO | sound::MODE_16BIT, 16, 64}}) {
    MixerRig rig(c.mode);
    (void)sound::mixer::set_mute_all(1);
    (void)sound::mixer::pause_output(1);
    // Mute and pause were switched on just before, so the zeros below show that opening resets
    // them.
    ASSERT_EQ(sound::mixer::open_channels(c.count), 0);
    std::uint16_t a = 0;
    (void)sound::mixer::get_amplification(a);
    EXPECT_EQ(a, c.amplification);
    EXPECT_EQ(sound::mixer::mixer_state.mute_all, 0);
    EXPECT_EQ(sound::mixer::mixer_state.paused, 0);
    EXPECT_EQ(sound::mixer::mixer_state.open, 1);
    // The last channel is the one a clearing loop that ends too early would miss.
    const sound::mixer::MixChannel& last =
        sound::mixer::mixer_channel(static_cast<std::uint16_t>(c.count - 1));
    EXPECT_EQ(last.playing, 0);
    EXPECT_EQ(last.panning, 0);
    EXPECT_EQ(last.direction, 1);
    (void)sound::mixer::set_amplification(40000);
    (void)sound::mixer::get_amplification(a);
    // 40000 fits the 16-bit parameter but is over the limit, so it is cut to 32767, the largest
    // signed 16-bit value.
    EXPECT_EQ(a, 32767);
  }
}

TEST(SoundDevice, CloseFreesTheChannelsAndSilencesTheOutput) {
  MixerRig rig(sound::MODE_STEREO | sound::MODE_8BIT);
  std::uint32_t before = heap_mem_avail();
  ASSERT_EQ(sound::mixer::open_channels(8), 0);
  EXPECT_LT(heap_mem_avail(), before);
  // Fills the start of the output buffer with something that is not silence, so the check after
  // closing cannot pass on bytes that were quiet already.
  for (std::uint8_t& b : rig.machine->memory().subspan(rig.buffer().linear(), 64)) b = 0x33;
  EXPECT_EQ(sound::mixer::close_channels(), 0);
  EXPECT_EQ(sound::mixer::mixer_state.channel_count, 0);
  EXPECT_EQ(sound::mixer::mixer_state.open, 0);
  EXPECT_EQ(heap_mem_avail(), before);
  // Unsigned 8-bit output rests at its midpoint, 0x80; zero would be the lowest level and not
  // silence.
  for (std::uint8_t b : rig.output()) ASSERT_EQ(b, 0x80);
  EXPECT_EQ(sound::mixer::close_channels(), 0);  // nothing open: nothing to do
}
