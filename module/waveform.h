// The modulation waveforms shared by vibrato, tremolo and panbrello: a 64-step cycle whose
// first half adds the magnitude and whose second half subtracts it.
#pragma once

#include <array>
#include <cstdint>

namespace mod {

// Half a sine cycle in 32 steps, peak 255.
constexpr std::array<std::uint8_t, 32> HALF_SINE = {
    0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
    255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24,
};

constexpr std::uint8_t WAVE_SHAPE_MASK = 3;  // 0 sine, 1 ramp, 2 square, 3 random
constexpr std::uint8_t WAVE_NO_RESTART = 4;  // position kept when a note starts

// Magnitude 0..255 of waveform `waveform` (shape in bits 0-1) at `position`.
std::uint8_t waveform_value(std::uint8_t position, std::uint8_t waveform);
// True in the second half of the cycle, where the magnitude is subtracted.
constexpr bool waveform_negative(std::uint8_t position) {
  return (position & 0x20) != 0;
}

// One channel's vibrato, tremolo or panbrello: the four bytes each keeps, in this order.
struct Modulation {
  std::uint8_t speed;
  std::uint8_t depth;
  std::uint8_t position;  // 64 steps a cycle; wraps at 256
  std::uint8_t waveform;  // shape in bits 0-1, WAVE_NO_RESTART
};
static_assert(sizeof(Modulation) == 4);

// The swing now, depth x waveform value scaled down by 2^shift (the scaling acts on the
// magnitude, before the sign of the half-cycle), and the position moves on by the speed.
int swing(Modulation& m, int shift);
// A new note starts the cycle again unless the waveform keeps its place.
inline void restart(Modulation& m) {
  if ((m.waveform & WAVE_NO_RESTART) == 0) m.position = 0;
}

}  // namespace mod
