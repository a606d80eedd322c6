// The offline output: what a card would play in each output mode, and the player's tick
// called on exactly the frame where each tick ends.
#include "sound/offline_output.h"

#include <gtest/gtest.h>

#include <set>

#include "mixer_rig.h"

namespace {

// A looped sample of one value at full volume in the middle: a steady level on both sides.
std::uint16_t steady_tone(std::uint8_t value) {
  std::vector<std::uint8_t> bytes(64, value);
  FarPtr source;
  (void)sound::mem_alloc(64, source);
  for (std::uint32_t i = 0; i < 64; ++i) machine().write8(source.linear() + i, bytes[i]);
  std::uint16_t handle = 0;
  FarPtr address;
  EXPECT_EQ(sound::sound_device->ops.add_sample(source, sound::mixer::SAMPLE_UNSIGNED_8BIT, 64, 0,
                                                64, 64, sound::LOOP_ON, 1, handle, address),
            0);
  (void)sound::mem_free(source);
  return handle;
}

}  // namespace

TEST(OfflineOutput, PlaysEveryOutputModeAsTheCardWould) {
  struct Case {
    std::uint16_t mode;
    std::uint16_t rate;
    std::uint16_t frame_bytes;
  };
  for (Case c : {Case{sound::MODE_STEREO | sound::MODE_16BIT, 44100, 4},
                 Case{sound::MODE_MONO | sound::MODE_16BIT, 44100, 2},
                 Case{sound::MODE_STEREO | sound::MODE_8BIT, 21739, 2},
                 Case{sound::MODE_MONO | sound::MODE_8BIT, 43478, 1}}) {
    SoundUnits units;
    sound::OfflineOutput out(c.rate, c.mode);
    EXPECT_EQ(sound::sound_device, &sound::sound_device_record);
    EXPECT_EQ(out.frame_bytes(), c.frame_bytes);
    EXPECT_EQ(sound::ems_present, 1);  // the samples go to EMS and are mapped at every pass
    std::uint16_t handle = steady_tone(0xC0);
    ASSERT_EQ(sound::mixer::open_channels(1), 0);
    sound::sound_device->ops.set_sample(0, handle);
    sound::sound_device->ops.play_sound(0, c.rate);
    auto bytes = out.render(c.rate);  // one second
    ASSERT_EQ(bytes.size(), std::size_t{c.rate} * c.frame_bytes);
    auto frames = sound::decode_stereo16(bytes, c.mode);
    ASSERT_EQ(frames.size(), std::size_t{c.rate} * 2);
    for (std::size_t i = 0; i < frames.size(); ++i)
      ASSERT_EQ(frames[i], 0x40 * 256) << "mode " << c.mode << " value " << i;
    EXPECT_GE(out.ticks(), 50u);
    EXPECT_EQ(out.error(), 0);
    (void)sound::mixer::close_channels();
    (void)sound::mixer::remove_sample(handle);
  }
  EXPECT_EQ(sound::sound_device, nullptr);
}

TEST(OfflineOutput, TickCallbackRunsWhereEachTickEnds) {
  SoundUnits units;
  sound::OfflineOutput out(44100, sound::MODE_STEREO | sound::MODE_16BIT);
  std::uint16_t handle = steady_tone(0xC0);
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  sound::sound_device->ops.set_sample(0, handle);
  sound::sound_device->ops.play_sound(0, 44100);
  // Every tick flips the channel between full and no volume: 882-frame blocks alternate.
  int ticks = 0;
  out.set_tick_callback([&] {
    ++ticks;
    return sound::sound_device->ops.set_volume(0, ticks % 2 == 1 ? 0 : 64);
  });
  auto frames =
      sound::decode_stereo16(out.render(882 * 10), sound::MODE_STEREO | sound::MODE_16BIT);
  for (std::size_t f = 0; f < 882 * 10; ++f) {
    std::int16_t expected = (f / 882) % 2 == 0 ? 0x40 * 256 : 0;
    ASSERT_EQ(frames[2 * f], expected) << "frame " << f;
  }
  EXPECT_GE(ticks, 10);

  // A failing tick stops the music for good; the card repeats what its buffer holds.
  out.set_tick_callback([] { return sound::Status{0x8000}; });
  out.render(44100);
  EXPECT_EQ(out.error(), 0x8000);
  std::uint64_t ticks_after_error = out.ticks();
  out.render(4410);
  EXPECT_EQ(out.ticks(), ticks_after_error);
  (void)sound::mixer::close_channels();
  (void)sound::mixer::remove_sample(handle);
}

TEST(OfflineOutput, WorksWithoutExpandedMemory) {
  MachineConfig config;
  config.ems_kib = 0;
  SoundUnits units(config);
  sound::OfflineOutput out(22050, sound::MODE_MONO | sound::MODE_8BIT);
  EXPECT_EQ(sound::ems_present, 0);
  std::uint16_t handle = steady_tone(0x90);
  EXPECT_EQ(sound::mixer::mixer_sample_slot(static_cast<std::uint16_t>(handle - 1)).storage,
            sound::mixer::STORAGE_CONVENTIONAL);
  ASSERT_EQ(sound::mixer::open_channels(1), 0);
  sound::sound_device->ops.set_sample(0, handle);
  sound::sound_device->ops.play_sound(0, 22050);
  for (std::uint8_t b : out.render(2205)) ASSERT_EQ(b, 0x90);
  (void)sound::mixer::close_channels();
  (void)sound::mixer::remove_sample(handle);
}

// Appending what the card plays gives the bytes render returns, in pieces of any size: shorter
// than one timer event's, longer than the buffer, and mixed with render.
TEST(OfflineOutput, AppendedPiecesAreTheRenderedBytes) {
  auto run = [](bool appended) {
    SoundUnits units;
    sound::OfflineOutput out(22050, sound::MODE_STEREO | sound::MODE_16BIT);
    std::vector<std::uint8_t> ramp(4000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i * 3);
    FarPtr source;
    (void)sound::mem_alloc(static_cast<std::uint16_t>(ramp.size()), source);
    std::copy(ramp.begin(), ramp.end(), machine().host_ptr(source));
    std::uint16_t handle = 0;
    FarPtr address;
    EXPECT_EQ(sound::sound_device->ops.add_sample(source, sound::mixer::SAMPLE_UNSIGNED_8BIT, 4000,
                                                  0, 4000, 64, sound::LOOP_ON, 1, handle, address),
              0);
    (void)sound::mem_free(source);
    EXPECT_EQ(sound::mixer::open_channels(1), 0);
    sound::sound_device->ops.set_sample(0, handle);
    sound::sound_device->ops.play_sound(0, 16000);
    std::vector<std::uint8_t> all;
    std::size_t k = 0;
    for (std::uint32_t frames : {1u, 7u, 220u, 221u, 3000u, 13u, 5000u, 2u, 882u, 1u}) {
      if (appended && k++ % 3 != 2) {
        out.render_append(frames, all);
      } else {
        auto bytes = out.render(frames);
        all.insert(all.end(), bytes.begin(), bytes.end());
      }
    }
    (void)sound::mixer::close_channels();
    (void)sound::mixer::remove_sample(handle);
    return all;
  };
  const std::vector<std::uint8_t> rendered = run(false);
  const std::vector<std::uint8_t> appended = run(true);
  ASSERT_EQ(rendered.size(), std::size_t{9347} * 4);
  EXPECT_GT(std::set<std::uint8_t>(rendered.begin(), rendered.end()).size(), 100u);  // not silence
  EXPECT_EQ(appended, rendered);
}
