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

// Magnitude 0..255 of waveform `waveform` (shape in bits 0-1) at `position`.
std::uint8_t waveform_value(std::uint8_t position, std::uint8_t waveform);
// True in the second half of the cycle, where the magnitude is subtracted.
constexpr bool waveform_negative(std::uint8_t position) {
  return (position & 0x20) != 0;
}

}  // namespace mod
