// The offline output: what a card would play in each output mode, and the player's tick
// called on exactly the frame where each tick ends.
#include "sound/offline_output.h"

#include <gtest/gtest.h>

#include "mixer_rig.h"

namespace {

// A looped sample of one value at full volume in the middle: a steady level on both sides.
std::uint16_t steady_tone(std::uint8_t value) {
  std::vector<std::uint8_t> bytes(64, value);
  FarPtr source;
  mem_alloc(64, source);
  for (std::uint32_t i = 0; i < 64; ++i) machine().write8(source.linear() + i, bytes[i]);
  std::uint16_t handle = 0;
  FarPtr address;
  EXPECT_EQ(sound_device->ops.add_sample(source, SAMPLE_UNSIGNED_8BIT, 64, 0, 64, 64, LOOP_ON, 1,
                                         handle, address),
            0);
  mem_free(source);
  return handle;
}

}  // namespace

TEST(OfflineOutput, PlaysEveryOutputModeAsTheCardWould) {
  struct Case {
    std::uint16_t mode;
    std::uint16_t rate;
    std::uint16_t frame_bytes;
  };
  for (Case c : {Case{MODE_STEREO | MODE_16BIT, 44100, 4}, Case{MODE_MONO | MODE_16BIT, 44100, 2},
                 Case{MODE_STEREO | MODE_8BIT, 21739, 2}, Case{MODE_MONO | MODE_8BIT, 43478, 1}}) {
    SoundUnits units;
    OfflineOutput out(c.rate, c.mode);
    EXPECT_EQ(sound_device, &sound_device_record);
    EXPECT_EQ(out.frame_bytes(), c.frame_bytes);
    EXPECT_EQ(ems_present, 1);  // the samples go to EMS and are mapped at every pass
    std::uint16_t handle = steady_tone(0xC0);
    ASSERT_EQ(open_channels(1), 0);
    sound_device->ops.set_sample(0, handle);
    sound_device->ops.play_sound(0, c.rate);
    auto bytes = out.render(c.rate);  // one second
    ASSERT_EQ(bytes.size(), std::size_t{c.rate} * c.frame_bytes);
    auto frames = decode_stereo16(bytes, c.mode);
    ASSERT_EQ(frames.size(), std::size_t{c.rate} * 2);
    for (std::size_t i = 0; i < frames.size(); ++i)
      ASSERT_EQ(frames[i], 0x40 * 256) << "mode " << c.mode << " value " << i;
    EXPECT_GE(out.ticks(), 50u);
    EXPECT_EQ(out.error(), 0);
    close_channels();
    remove_sample(handle);
  }
  EXPECT_EQ(sound_device, nullptr);
}

TEST(OfflineOutput, TickCallbackRunsWhereEachTickEnds) {
  SoundUnits units;
  OfflineOutput out(44100, MODE_STEREO | MODE_16BIT);
  std::uint16_t handle = steady_tone(0xC0);
  ASSERT_EQ(open_channels(1), 0);
  sound_device->ops.set_sample(0, handle);
  sound_device->ops.play_sound(0, 44100);
  // Every tick flips the channel between full and no volume: 882-frame blocks alternate.
  int ticks = 0;
  out.set_tick_callback([&] {
    ++ticks;
    return sound_device->ops.set_volume(0, ticks % 2 == 1 ? 0 : 64);
  });
  auto frames = decode_stereo16(out.render(882 * 10), MODE_STEREO | MODE_16BIT);
  for (std::size_t f = 0; f < 882 * 10; ++f) {
    std::int16_t expected = (f / 882) % 2 == 0 ? 0x40 * 256 : 0;
    ASSERT_EQ(frames[2 * f], expected) << "frame " << f;
  }
  EXPECT_GE(ticks, 10);

  // A failing tick stops the music for good; the card repeats what its buffer holds.
  out.set_tick_callback([] { return Status{0x8000}; });
  out.render(44100);
  EXPECT_EQ(out.error(), 0x8000);
  std::uint64_t ticks_after_error = out.ticks();
  out.render(4410);
  EXPECT_EQ(out.ticks(), ticks_after_error);
  close_channels();
  remove_sample(handle);
}

TEST(OfflineOutput, WorksWithoutExpandedMemory) {
  MachineConfig config;
  config.ems_kib = 0;
  SoundUnits units(config);
  OfflineOutput out(22050, MODE_MONO | MODE_8BIT);
  EXPECT_EQ(ems_present, 0);
  std::uint16_t handle = steady_tone(0x90);
  EXPECT_EQ(mixer_sample_slot(static_cast<std::uint16_t>(handle - 1)).storage,
            STORAGE_CONVENTIONAL);
  ASSERT_EQ(open_channels(1), 0);
  sound_device->ops.set_sample(0, handle);
  sound_device->ops.play_sound(0, 22050);
  for (std::uint8_t b : out.render(2205)) ASSERT_EQ(b, 0x90);
  close_channels();
  remove_sample(handle);
}
