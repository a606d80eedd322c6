// Converts the card's stereo frames from whatever rate it plays at to the one rate a host
// stream runs at (the audio device's, or the rate a WAV file started with). Equal rates pass
// through untouched; others are interpolated linearly, with the position carried from one
// piece to the next so that nothing is lost or doubled at the seams, and a rate change
// simply changes the step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class RateConverter {
 public:
  explicit RateConverter(std::uint32_t output_rate) : output_rate_(output_rate) {}

  std::uint32_t output_rate() const { return output_rate_; }
  // The converted frames for this piece of input (fewer or more than given).
  const std::vector<std::int16_t>& convert(const std::int16_t* frames, std::size_t count,
                                           std::uint32_t rate);

 private:
  static constexpr int FRACTION_BITS = 32;

  std::uint32_t output_rate_;
  bool have_previous_ = false;
  std::array<std::int16_t, 2> previous_{};  // the last input frame of the previous piece
  std::uint64_t position_ = 0;  // output position after previous_, in 32.32 input frames
  std::vector<std::int16_t> out_;
};
