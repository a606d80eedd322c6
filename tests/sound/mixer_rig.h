// A machine with the sound units initialised and the mixer started on an output buffer, for
// the sound tests. Samples go in as the loader hands them over (copied by the device).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/runtime/heap.h"
#include "sound/memory.h"
#include "sound/mix_channel.h"
#include "sound/mixer.h"
#include "tests/support/test_machine.h"

struct SoundUnits {
  explicit SoundUnits(MachineConfig config = {}) : machine(config) {
    sound::memory_init();
    sound::sound_device_init();
  }
  TestMachine machine;
};

class MixerRig : public SoundUnits {
 public:
  explicit MixerRig(std::uint16_t mode = sound::MODE_MONO | sound::MODE_16BIT,
                    std::uint16_t rate = 44100, std::uint16_t length = 4096,
                    MachineConfig config = {})
      : SoundUnits(config) {
    (void)sound::mem_alloc(length, buffer_);
    (void)sound::mixer::mixer_init(rate, mode, buffer_, length);
  }
  ~MixerRig() { (void)sound::mixer::mixer_free(); }

  // Registers a copy of `bytes` as a type-1 sample; returns its handle.
  std::uint16_t add(const std::vector<std::uint8_t>& bytes, std::uint16_t loop_start = 0,
                    std::uint16_t loop_end = 0, std::uint8_t loop_mode = 0,
                    std::uint8_t volume = 64) {
    FarPtr source;
    (void)sound::mem_alloc(static_cast<std::uint16_t>(bytes.size()), source);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      machine->write8(source.linear() + static_cast<std::uint32_t>(i), bytes[i]);
    std::uint16_t handle = 0;
    FarPtr address;
    EXPECT_EQ(sound::mixer::add_sample(source, sound::mixer::SAMPLE_UNSIGNED_8BIT,
                                       static_cast<std::uint16_t>(bytes.size()), loop_start,
                                       loop_end, volume, loop_mode, 1, handle, address),
              0);
    (void)sound::mem_free(source);
    return handle;
  }

  // Starts channel `ch` on `handle` at position 0 with the given rate.
  void start(std::uint16_t ch, std::uint16_t handle, std::uint32_t rate) {
    EXPECT_EQ(sound::mixer::set_sample(ch, handle), 0);
    EXPECT_EQ(sound::mixer::play_sound(ch, rate), 0);
  }

  // Runs every open channel over `frames` frames and returns the mix buffer.
  std::span<const std::int16_t> mix(std::uint16_t frames) {
    for (std::uint16_t c = 0; c < sound::mixer::mixer_state.channel_count; ++c)
      EXPECT_EQ(sound::mixer::mix_channel(c, frames), 0);
    std::size_t values =
        frames * ((sound::mixer::mixer_state.mode & sound::MODE_STEREO) != 0 ? 2u : 1u);
    return {reinterpret_cast<const std::int16_t*>(
                machine->host_ptr(sound::mixer::mixer_state.mix_buffer)),
            values};
  }

  std::span<const std::uint8_t> output() {
    return {machine->host_ptr(buffer_), sound::mixer::mixer_state.output_length};
  }
  FarPtr buffer() const { return buffer_; }

 private:
  FarPtr buffer_;
};

// A sample whose byte at every index up to 255 is the index itself, so a 16-bit mono mix of
// one channel at full volume reads back the positions played: value / 256 + 128.
inline std::vector<std::uint8_t> ramp(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

inline std::vector<int> positions_played(std::span<const std::int16_t> mono) {
  std::vector<int> out;
  for (std::int16_t v : mono) out.push_back(v / 256 + 128);
  return out;
}
