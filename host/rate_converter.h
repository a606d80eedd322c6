// Converts the card's stereo frames from whatever rate it plays at to the one rate a host
// stream runs at (the audio device's, or the rate a WAV file started with). Equal rates pass
// through untouched; others go through SDL's resampler, rebuilt when the card's rate changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct _SDL_AudioStream;

class RateConverter {
 public:
  explicit RateConverter(std::uint32_t output_rate) : output_rate_(output_rate) {}
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  std::uint32_t output_rate() const { return output_rate_; }
  // The converted frames for this piece of input (may be fewer or more than given).
  const std::vector<std::int16_t>& convert(const std::int16_t* frames, std::size_t count,
                                           std::uint32_t rate);

 private:
  std::uint32_t output_rate_;
  std::uint32_t input_rate_ = 0;
  _SDL_AudioStream* stream_ = nullptr;
  std::vector<std::int16_t> out_;
};
