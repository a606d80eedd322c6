// The 16-bit stereo mixing loops for hosts with AVX2. A short step plays every sample byte
// for one or more frames in a row, so up to two thirds of a byte a frame these loops look up
// the pair table once per byte, for a window of eight or sixteen bytes held in registers, and
// hand those pairs out to the frames by lane permutes. Longer steps, and runs that cross the
// position's 32-bit wrap, look each frame's pair up straight into a register. Same contract
// and output as the SSE2 pair loops.
#pragma once

#include "sound/mix_loops_sse2.h"

#if QUERN_MIX_SSE2
namespace sound::mixer {

// The pair loops [0 store, 1 add] of this form, or null when the processor lacks it.
const PairLoop* avx2_pair_loops();

}  // namespace sound::mixer
#endif
