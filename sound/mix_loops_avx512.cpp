// The AVX-512 pair loops; see mix_loops_avx512.h. Compiled for the baseline and switched on
// at run time: only these functions carry the wider instruction set.
#include "sound/mix_loops_avx512.h"

#if QUERN_MIX_SSE2 && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>

// GCC 12's AVX-512 headers seed some results with a deliberately undefined vector, which
// its own flow analysis then reports as uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define QUERN_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace sound::mixer {

namespace {

constexpr std::uint32_t GROUP = 32;         // frames per step: one vector of 16-bit values a side
constexpr std::uint32_t WINDOW_BYTES = 64;  // what one byte permute picks from
constexpr std::uint32_t TABLE_VECTORS = 8;  // 256 entries, 32 to a vector
constexpr std::uint32_t FIXED_SHIFT = 16;

// Word indices for two-vector permutes (values 32 and up pick from the second vector).
template <class F>
constexpr std::array<std::uint16_t, 32> word_indices(F f) {
  std::array<std::uint16_t, 32> a{};
  for (std::uint16_t j = 0; j < 32; ++j) a[j] = f(j);
  return a;
}
// A pair table's low or high halves, 32 entries out of two vectors of 16 pairs.
alignas(64) constexpr auto LOW_HALVES = word_indices([](std::uint16_t j) { return 2 * j; });
alignas(64) constexpr auto HIGH_HALVES = word_indices([](std::uint16_t j) { return 2 * j + 1; });
// Left and right values of 32 frames back into frame order: frames 0-15, then 16-31.
alignas(64) constexpr auto FRAMES_LOW = word_indices([](std::uint16_t j) {
  return j % 2 == 0 ? j / 2 : 32 + j / 2;
});
alignas(64) constexpr auto FRAMES_HIGH = word_indices([](std::uint16_t j) {
  return j % 2 == 0 ? 16 + j / 2 : 48 + j / 2;
});

QUERN_AVX512_TARGET __m512i vector_of(const std::array<std::uint16_t, 32>& a) {
  return _mm512_load_si512(a.data());
}

// Entry `index` (0..255 in each 16-bit lane) of a side's table: the low six bits pick within
// a pair of vectors, bits 6 and 7 choose among the four pairs.
QUERN_AVX512_TARGET __m512i look_up(const __m512i* side, __m512i index, __mmask32 bit6,
                                    __mmask32 bit7) {
  const __m512i e0 = _mm512_permutex2var_epi16(side[0], index, side[1]);
  const __m512i e1 = _mm512_permutex2var_epi16(side[2], index, side[3]);
  const __m512i e2 = _mm512_permutex2var_epi16(side[4], index, side[5]);
  const __m512i e3 = _mm512_permutex2var_epi16(side[6], index, side[7]);
  const __m512i low = _mm512_mask_blend_epi16(bit6, e0, e1);
  const __m512i high = _mm512_mask_blend_epi16(bit6, e2, e3);
  return _mm512_mask_blend_epi16(bit7, low, high);
}

// The lowest byte index of a group of `frames` and how far its indices reach above it, when
// all its positions lie on one side of the 32-bit wrap (so the indices run monotonically
// between the first and the last); false otherwise. A step is taken as forward or, as its
// two's complement, backward, whichever keeps the group unwrapped.
bool group_window(std::uint32_t position, std::uint32_t step, std::uint32_t frames,
                  std::uint32_t& base, std::uint32_t& span) {
  const std::uint64_t LAST = frames - 1;
  const std::uint32_t first = position >> FIXED_SHIFT;
  const std::uint32_t last = static_cast<std::uint32_t>(position + LAST * step) >> FIXED_SHIFT;
  if (std::uint64_t{position} + LAST * step <= 0xFFFFFFFFu) {
    base = first;
    span = last - first;
    return true;
  }
  if (LAST * ((std::uint64_t{1} << 32) - step) <= position) {
    base = last;
    span = first - last;
    return true;
  }
  return false;
}

template <bool ADD>
QUERN_AVX512_TARGET std::uint32_t mix_pairs_avx512(const std::uint8_t* __restrict data,
                                                   std::uint32_t position, std::uint32_t step,
                                                   std::int16_t* __restrict out,
                                                   std::uint32_t frames,
                                                   const std::uint32_t* __restrict pairs) {
  if (frames < GROUP) return mix_pairs_sse2<ADD>(data, position, step, out, frames, pairs);
  __m512i left[TABLE_VECTORS], right[TABLE_VECTORS];
  const __m512i low_halves = vector_of(LOW_HALVES), high_halves = vector_of(HIGH_HALVES);
  for (std::uint32_t j = 0; j < TABLE_VECTORS; ++j) {
    const __m512i a = _mm512_loadu_si512(pairs + 32 * j);
    const __m512i b = _mm512_loadu_si512(pairs + 32 * j + 16);
    left[j] = _mm512_permutex2var_epi16(a, low_halves, b);
    right[j] = _mm512_permutex2var_epi16(a, high_halves, b);
  }
  const __m512i frames_low = vector_of(FRAMES_LOW), frames_high = vector_of(FRAMES_HIGH);
  const __m512i lane_steps =
      _mm512_mullo_epi32(_mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                         _mm512_set1_epi32(static_cast<int>(step)));
  const __m512i half_group_step = _mm512_set1_epi32(static_cast<int>(step * (GROUP / 2)));
  const __m512i bit6 = _mm512_set1_epi16(0x40), bit7 = _mm512_set1_epi16(0x80);

  for (std::uint32_t i = 0; i < frames; i += GROUP) {
    // The last group may be short: its lanes beyond the end are neither read nor stored.
    const std::uint32_t n = std::min(GROUP, frames - i);
    std::int16_t* at = out + 2 * i;
    std::uint32_t base = 0, span = 0;
    if (!group_window(position, step, n, base, span) || span >= WINDOW_BYTES) {
      position = mix_pairs_sse2<ADD>(data, position, step, at, n, pairs);
      continue;
    }
    const __mmask32 first_half = n >= GROUP / 2 ? ~__mmask32{0} : (__mmask32{1} << (2 * n)) - 1;
    const __mmask32 second_half = n == GROUP      ? ~__mmask32{0}
                                  : n > GROUP / 2 ? (__mmask32{1} << (2 * (n - GROUP / 2))) - 1
                                                  : 0;
    const __m512i p0 = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(position)), lane_steps);
    const __m512i p1 = _mm512_add_epi32(p0, half_group_step);
    const __m512i b = _mm512_set1_epi32(static_cast<int>(base));
    const __m128i o0 = _mm512_cvtepi32_epi8(_mm512_sub_epi32(_mm512_srli_epi32(p0, 16), b));
    const __m128i o1 = _mm512_cvtepi32_epi8(_mm512_sub_epi32(_mm512_srli_epi32(p1, 16), b));
    const __m512i offsets = _mm512_inserti64x4(_mm512_setzero_si512(), _mm256_set_m128i(o1, o0), 0);
    // Only the bytes the group plays are read: the mask keeps the load inside the sample.
    const __mmask64 read =
        span + 1 == WINDOW_BYTES ? ~__mmask64{0} : (__mmask64{1} << (span + 1)) - 1;
    const __m512i window = _mm512_maskz_loadu_epi8(read, data + base);
    const __m512i bytes = _mm512_permutexvar_epi8(offsets, window);
    const __m512i index = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(bytes));
    const __mmask32 k6 = _mm512_test_epi16_mask(index, bit6);
    const __mmask32 k7 = _mm512_test_epi16_mask(index, bit7);
    const __m512i l = look_up(left, index, k6, k7);
    const __m512i r = look_up(right, index, k6, k7);
    __m512i f0 = _mm512_permutex2var_epi16(l, frames_low, r);
    __m512i f1 = _mm512_permutex2var_epi16(l, frames_high, r);
    if constexpr (ADD) {  // 16-bit lanes wrap
      f0 = _mm512_add_epi16(_mm512_maskz_loadu_epi16(first_half, at), f0);
      f1 = _mm512_add_epi16(_mm512_maskz_loadu_epi16(second_half, at + 32), f1);
    }
    _mm512_mask_storeu_epi16(at, first_half, f0);
    _mm512_mask_storeu_epi16(at + 32, second_half, f1);
    position += step * n;
  }
  return position;
}

bool has_avx512_permutes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

constexpr PairLoop AVX512_PAIR_LOOPS[2] = {mix_pairs_avx512<false>, mix_pairs_avx512<true>};

}  // namespace

const PairLoop* avx512_pair_loops() {
  static const bool available = has_avx512_permutes();
  return available ? AVX512_PAIR_LOOPS : nullptr;
}

}  // namespace sound::mixer

#elif QUERN_MIX_SSE2
namespace sound::mixer {
const PairLoop* avx512_pair_loops() {
  return nullptr;
}
}  // namespace sound::mixer
#endif
