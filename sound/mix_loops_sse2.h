// The mixing loops in SSE2 form (the x86-64 baseline): per frame the same byte fetch and one
// table lookup, eight frames gathered into vectors and stored or added with 16-bit lanes that
// wrap exactly like the scalar accumulators. Stereo takes a pair table (see
// stereo_pairs.h), so every placement is one loop; mono takes its volume row.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUERN_MIX_SSE2 1

namespace sound::mixer {

// Same contract as MixLoop, for 16-bit stereo through a pair table.
using PairLoop = std::uint32_t (*)(const std::uint8_t* data, std::uint32_t position,
                                   std::uint32_t step, std::int16_t* out, std::uint32_t frames,
                                   const std::uint32_t* pairs);
// Same contract as MixLoop, for 16-bit mono through one volume row.
using MonoLoop = std::uint32_t (*)(const std::uint8_t* data, std::uint32_t position,
                                   std::uint32_t step, std::int16_t* out, std::uint32_t frames,
                                   const std::int16_t* row);

template <bool ADD>
std::uint32_t mix_pairs_sse2(const std::uint8_t* __restrict data, std::uint32_t position,
                             std::uint32_t step, std::int16_t* __restrict out, std::uint32_t frames,
                             const std::uint32_t* __restrict pairs) {
  auto put = [](std::int16_t* at, __m128i v) {
    auto* p = reinterpret_cast<__m128i*>(at);
    if constexpr (ADD) v = _mm_add_epi16(_mm_loadu_si128(p), v);
    _mm_storeu_si128(p, v);
  };
  // Eight frames staged through memory: one plain store per frame beats packing the entries
  // into registers, and the two vector loads that follow overlap the next frames' fetches.
  alignas(16) std::uint32_t staged[8];
  std::uint32_t i = 0;
  for (; i + 8 <= frames; i += 8) {
    for (std::uint32_t& entry : staged) {
      entry = pairs[data[position >> 16]];
      position += step;
    }
    put(out + 2 * i, _mm_load_si128(reinterpret_cast<const __m128i*>(staged)));
    put(out + 2 * i + 8, _mm_load_si128(reinterpret_cast<const __m128i*>(staged + 4)));
  }
  for (; i < frames; ++i) {
    const std::uint32_t v = pairs[data[position >> 16]];
    position += step;
    std::int16_t* frame = out + 2 * i;
    if constexpr (ADD) {
      frame[0] = static_cast<std::int16_t>(frame[0] + static_cast<std::int16_t>(v));
      frame[1] = static_cast<std::int16_t>(frame[1] + static_cast<std::int16_t>(v >> 16));
    } else {
      frame[0] = static_cast<std::int16_t>(v);
      frame[1] = static_cast<std::int16_t>(v >> 16);
    }
  }
  return position;
}

template <bool ADD>
std::uint32_t mix_mono_sse2(const std::uint8_t* __restrict data, std::uint32_t position,
                            std::uint32_t step, std::int16_t* __restrict out, std::uint32_t frames,
                            const std::int16_t* __restrict row) {
  alignas(16) std::int16_t staged[8];
  std::uint32_t i = 0;
  for (; i + 8 <= frames; i += 8) {
    for (std::int16_t& entry : staged) {
      entry = row[data[position >> 16]];
      position += step;
    }
    __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(staged));
    auto* p = reinterpret_cast<__m128i*>(out + i);
    if constexpr (ADD) v = _mm_add_epi16(_mm_loadu_si128(p), v);
    _mm_storeu_si128(p, v);
  }
  for (; i < frames; ++i) {
    const std::int16_t v = row[data[position >> 16]];
    position += step;
    if constexpr (ADD)
      out[i] = static_cast<std::int16_t>(out[i] + v);
    else
      out[i] = v;
  }
  return position;
}

constexpr PairLoop PAIR_LOOPS[2] = {mix_pairs_sse2<false>, mix_pairs_sse2<true>};
constexpr MonoLoop MONO_LOOPS[2] = {mix_mono_sse2<false>, mix_mono_sse2<true>};

}  // namespace sound::mixer
#endif
