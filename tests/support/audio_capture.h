// An audio sink that keeps everything the card played, for tests that listen.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio_sink.h"

class AudioCapture : public AudioSink {
 public:
  void write(const std::int16_t* frames, std::size_t count, std::uint32_t rate) override {
    samples.insert(samples.end(), frames, frames + 2 * count);
    writes.push_back({count, rate});
  }
  std::size_t frames() const { return samples.size() / 2; }
  std::int16_t left(std::size_t i) const { return samples[2 * i]; }
  std::int16_t right(std::size_t i) const { return samples[2 * i + 1]; }

  struct Write {
    std::size_t count;
    std::uint32_t rate;
  };
  std::vector<std::int16_t> samples;  // left, right interleaved
  std::vector<Write> writes;
};
