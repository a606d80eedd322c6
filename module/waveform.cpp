// Modulation waveforms; see waveform.h.
#include "module/waveform.h"

namespace mod {

namespace {
// Turns a position in the 64-step cycle into a magnitude, which swing scales, signs and follows
// with a step of the position. The random generator's state is shared by all callers.
enum Shape : std::uint8_t { SINE = 0, RAMP = 1, SQUARE = 2, RANDOM = 3 };

// A small linear congruential generator: the random shape only needs an even choice.
std::uint32_t random_state = 0x2F6B1D5u;
std::uint8_t random_shape() {
  random_state = random_state * 1103515245u + 12345u;
  return static_cast<std::uint8_t>(((random_state >> 16) & 0x7FFF) % 3);
}
}  // namespace

std::uint8_t waveform_value(std::uint8_t position, std::uint8_t waveform) {
  const std::uint8_t index = position & 0x1F;
  std::uint8_t shape = waveform & 3;
  // Drawn anew on each call, so a random wave can change shape at every step.
  if (shape == RANDOM) shape = random_shape();
  switch (shape) {
    case SINE:
      return HALF_SINE[index];
    case RAMP:
      // Position 4 gives 32 to add; position 36 has the same index but gives 223 to subtract.
      return waveform_negative(position) ? static_cast<std::uint8_t>(255 - index * 8)
                                         : static_cast<std::uint8_t>(index * 8);
    default:
      return 255;
  }
}

int swing(Modulation& m, int shift) {
  // Depth 8 at sine position 8 gives 8 x 180 >> 7 = 11, and at position 40 it gives -11.
  const int magnitude = (m.depth * waveform_value(m.position, m.waveform)) >> shift;
  const int d = waveform_negative(m.position) ? -magnitude : magnitude;
  m.position = static_cast<std::uint8_t>(m.position + m.speed);
  return d;
}

}  // namespace mod
