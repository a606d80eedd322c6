// A sound device for tests that records every operation called through sound_device with its
// arguments, and keeps just enough state to answer like the real one: registered samples (with
// a copy of their data), each channel's sample, position, rate, volume and playing flag.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sound/sound_device.h"

struct DeviceCall {
  std::string op;
  std::vector<std::int64_t> args;
  bool operator==(const DeviceCall&) const = default;
};
std::ostream& operator<<(std::ostream& os, const DeviceCall& call);

class RecordingDevice {
 public:
  struct SampleSlot {
    bool used = false;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> data;
    std::uint16_t loop_start = 0, loop_end = 0;
    std::uint8_t volume = 0, loop_mode = 0;
  };
  struct Channel {
    std::uint16_t sample = 0;
    std::uint16_t position = 0;
    std::uint32_t rate = 0;
    std::uint8_t volume = 0;
    std::uint16_t panning = 64;
    bool playing = false;
  };

  // Becomes sound_device until destroyed.
  explicit RecordingDevice(std::uint16_t output_mode = sound::MODE_STEREO | sound::MODE_16BIT);
  ~RecordingDevice();
  RecordingDevice(const RecordingDevice&) = delete;
  RecordingDevice& operator=(const RecordingDevice&) = delete;

  std::vector<DeviceCall> calls;
  std::uint16_t output_mode;
  std::uint16_t update_rate = 0;
  std::array<SampleSlot, sound::MAX_SAMPLES> samples{};
  std::array<Channel, 32> channels{};

  std::vector<DeviceCall> calls_of(std::string_view op) const;
  std::vector<DeviceCall> calls_on(std::string_view op, std::int64_t channel) const;
  void clear_calls() { calls.clear(); }
  int samples_in_use() const;

  static RecordingDevice& active();

 private:
  sound::SoundDevice device_{};
  sound::SoundDevice* previous_ = nullptr;
  RecordingDevice* previous_recorder_ = nullptr;
};
