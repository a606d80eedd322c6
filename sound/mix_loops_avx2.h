// The 16-bit stereo mixing loops for hosts with AVX2. A short step plays every sample byte
// for one or more frames in a row, so up to two thirds of a byte a frame these loops look up
// the pair table once per byte, for a window of eight or sixteen bytes held in registers, and
// hand those pairs out to the frames by lane permutes. Longer steps, and runs that cross the
// position's 32-bit wrap, look each frame's pair up straight into a register. Same contract
// and output as the SSE2 pair loops. Where the volume table has a closed form, the formed
// loops compute sixteen frames' values at a time from their sample bytes instead.
#pragma once

#include "sound/mix_loops_sse2.h"

#if QUERN_MIX_SSE2
namespace sound::mixer {

// The pair loops [0 store, 1 add] of this form, or null when the processor lacks it.
const PairLoop* avx2_pair_loops();

// A channel's two sides through the volume table's closed form (VolumeRowForms in mixer.h):
// the multipliers of the left and right rows (0 silences a side), the table's shift, and
// whether the right side is the negated left one (surround); and the rows themselves, as
// stereo_pairs takes them, for the runs the closed form does not serve.
struct FormedSides {
  std::uint16_t left;
  std::uint16_t right;
  std::uint8_t shift;
  bool negate_right;
  const std::int16_t* left_row;
  const std::int16_t* right_row;
};
// Same contract as PairLoop, the rows' pair table built only when a run needs it. Steps of
// up to 15/7 byte a frame are computed from the sample bytes.
using FormedPairLoop = std::uint32_t (*)(const std::uint8_t* data, std::uint32_t position,
                                         std::uint32_t step, std::int16_t* out,
                                         std::uint32_t frames, const FormedSides& sides);
// [0 store, 1 add], or null when the processor lacks AVX2.
const FormedPairLoop* avx2_formed_pair_loops();

}  // namespace sound::mixer
#endif
