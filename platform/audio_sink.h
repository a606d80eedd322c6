// Where the virtual sound card's output goes: the host's audio device, a WAV file, a test
// capture or nowhere. The card converts whatever it plays to signed 16-bit stereo frames at
// its current rate and hands them over as it plays them in virtual time.
#pragma once

#include <cstddef>
#include <cstdint>

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // `frames` stereo frames (left, right interleaved) played at `rate` Hz.
  virtual void write(const std::int16_t* frames, std::size_t count, std::uint32_t rate) = 0;
};
