// The 16-bit stereo mixing loops for hosts with AVX-512 byte permutes (VBMI): 32 frames at a
// time, their sample bytes picked out of one 64-byte window of the sample by a byte permute
// and looked up in the pair table held in registers. Same contract and output as the SSE2
// pair loops; a group whose bytes do not fit one window goes through those.
#pragma once

#include "sound/mix_loops_sse2.h"

#if QUERN_MIX_SSE2
namespace sound::mixer {

// The pair loops [0 store, 1 add] of this form, or null when the processor lacks it.
const PairLoop* avx512_pair_loops();

}  // namespace sound::mixer
#endif
