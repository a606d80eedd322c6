// The inner engine of the mixer: one channel's sample resampled by 16.16 stepping through its
// loop, scaled through the volume table and placed by panning into the mix buffer.
#pragma once

#include <cstdint>

#include "sound/status.h"

namespace sound::mixer {

// Renders `frames` frames of channel `channel` from the start of the mix buffer: channel 0
// stores (and zero-fills what it does not write), later channels add. A non-zero status is
// an EMS mapping failure.
[[nodiscard]] Status mix_channel(std::uint16_t channel, std::uint16_t frames);

// The vector form of the mixing loops where the host has one (SSE2, and for 16-bit stereo
// AVX-512 byte permutes where the processor has them); off, the scalar loops run. All give
// the same output to the bit.
extern bool mix_vector_loops;

}  // namespace sound::mixer
