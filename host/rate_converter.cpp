// Linear rate conversion; see rate_converter.h.
#include "host/rate_converter.h"

// Resamples interleaved stereo by linear interpolation, treating successive calls as one
// continuous stream. The last input frame and the fixed-point read position carry over, so a
// piece's first outputs can blend across the join. The returned reference is to a member buffer
// that the next call overwrites.
const std::vector<std::int16_t>& RateConverter::convert(const std::int16_t* frames,
                                                        std::size_t count, std::uint32_t rate) {
  out_.clear();
  if (count == 0) return out_;
  if (rate == output_rate_ || rate == 0) {
    out_.assign(frames, frames + count * 2);
    previous_ = {frames[count * 2 - 2], frames[count * 2 - 1]};
    have_previous_ = true;
    position_ = std::uint64_t{1} << FRACTION_BITS;  // the next output is the next new frame
    return out_;
  }
  if (!have_previous_) {
    previous_ = {frames[0], frames[1]};
    have_previous_ = true;
  }
  const std::uint64_t step = (std::uint64_t{rate} << FRACTION_BITS) / output_rate_;
  const std::uint64_t one = std::uint64_t{1} << FRACTION_BITS;
  // Input frame i of this piece is frame i + 1 after previous_ (frame 0).
  auto sample = [&](std::size_t i, int channel) -> std::int64_t {
    return i == 0 ? previous_[channel] : frames[(i - 1) * 2 + channel];
  };
  out_.reserve((count * output_rate_ / rate + 2) * 2);
  // Index i + 1 reads frames[i], so stopping at count stays inside the input. At 22050 to 44100
  // the step is half a frame: two input frames from position 0 give outputs at 0, 0.5, 1 and 1.5.
  while ((position_ >> FRACTION_BITS) < count) {
    std::size_t i = static_cast<std::size_t>(position_ >> FRACTION_BITS);
    std::int64_t frac = static_cast<std::int64_t>(position_ & (one - 1));
    for (int ch = 0; ch < 2; ++ch) {
      std::int64_t a = sample(i, ch), b = sample(i + 1, ch);
      out_.push_back(static_cast<std::int16_t>(a + (((b - a) * frac) >> FRACTION_BITS)));
    }
    position_ += step;
  }
  // The loop ended at or past count, so this cannot wrap below zero.
  position_ -= std::uint64_t{count} << FRACTION_BITS;
  previous_ = {frames[count * 2 - 2], frames[count * 2 - 1]};
  return out_;
}
