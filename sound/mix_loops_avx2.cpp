// The AVX2 pair loops; see mix_loops_avx2.h. Compiled for the baseline and switched on at run
// time: only these functions carry the wider instruction set.
#include "sound/mix_loops_avx2.h"

#include "sound/stereo_pairs.h"

#if QUERN_MIX_SSE2 && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#define QUERN_AVX2_TARGET __attribute__((target("avx2")))

namespace sound::mixer {

namespace {

constexpr std::uint32_t FIXED_SHIFT = 16;
constexpr std::uint32_t ONE_BYTE = 1u << FIXED_SHIFT;
constexpr std::uint32_t LANES = 8;   // frames per vector, one pair a lane
constexpr std::uint32_t WINDOW = 8;  // sample bytes whose pairs one vector holds
// The longest step a sliding window plays: beyond about two thirds of a byte a frame, the
// lookups it saves cost less than its permutes and blend (measured on Zen 3).
constexpr std::uint32_t SLIDING_STEPS = 2 * ONE_BYTE / 3;

// Frames a window check covers: as many as a step of `distance` (16.16) keeps within one
// window from any fraction, so that one comparison of the last frame's byte does for all.
template <std::uint32_t FRAMES>
constexpr bool group_fits(std::uint32_t distance) {
  return (FRAMES - 1) * distance <= (WINDOW - 1) * ONE_BYTE;
}

// Eight pairs, pair(0) to pair(7), in the lanes of one vector, inserted one by one: the
// lookups stay plain loads, and nothing goes through memory on its way to the vector.
template <class Pair>
QUERN_AVX2_TARGET inline __m256i eight_pairs(Pair pair) {
  __m128i low = _mm_cvtsi32_si128(pair(0));
  low = _mm_insert_epi32(low, pair(1), 1);
  low = _mm_insert_epi32(low, pair(2), 2);
  low = _mm_insert_epi32(low, pair(3), 3);
  __m128i high = _mm_cvtsi32_si128(pair(4));
  high = _mm_insert_epi32(high, pair(5), 1);
  high = _mm_insert_epi32(high, pair(6), 2);
  high = _mm_insert_epi32(high, pair(7), 3);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Eight frames' pairs stored, or added to what the buffer holds (16-bit lanes wrap).
template <bool ADD>
QUERN_AVX2_TARGET inline void put_pairs(std::int16_t* at, __m256i v) {
  auto* p = reinterpret_cast<__m256i*>(at);
  if constexpr (ADD) v = _mm256_add_epi16(_mm256_loadu_si256(p), v);
  _mm256_storeu_si256(p, v);
}

// The positions of frames 0-7 of a run from `position` on.
QUERN_AVX2_TARGET inline __m256i lane_positions(std::uint32_t position, std::uint32_t step) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(position)),
                          _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(step))));
}

// The pairs of the eight bytes from data[at] on, in byte order.
QUERN_AVX2_TARGET inline __m256i look_up_eight(const std::uint8_t* data, std::uint32_t at,
                                               const std::uint32_t* pairs) {
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, data + at, WINDOW);
  return eight_pairs([&](unsigned k) {
    return static_cast<int>(pairs[static_cast<std::uint8_t>(bytes >> (8 * k))]);
  });
}

// One run of frames whose bytes lie in [lowest, highest] and advance monotonically, forward
// or BACKWARD. Windows are only ever taken inside that range: nothing is read that the run
// does not play or step over.
template <bool ADD, bool BACKWARD>
struct WindowedRun {
  const std::uint8_t* data;
  const std::uint32_t* pairs;
  std::int16_t* out;
  std::uint32_t position, step, lowest, highest;
  std::uint32_t first = 0;  // the window's lowest byte index
  __m256i window_first, window_pairs, positions, vector_step;

  QUERN_AVX2_TARGET void start() {
    positions = lane_positions(position, step);
    vector_step = _mm256_set1_epi32(static_cast<int>(step * LANES));
    refill();
  }

  // A window that holds the byte at the position and the next ones the run plays (forward:
  // from it up; backward: from it down), moved back inside the run's range at its ends.
  QUERN_AVX2_TARGET void refill() {
    const std::uint32_t at = position >> FIXED_SHIFT;
    if constexpr (BACKWARD)
      first = at >= lowest + (WINDOW - 1) ? at - (WINDOW - 1) : lowest;
    else
      first = at <= highest - (WINDOW - 1) ? at : highest - (WINDOW - 1);
    window_pairs = look_up_eight(data, first, pairs);
    window_first = _mm256_set1_epi32(static_cast<int>(first));
  }

  // Groups of FRAMES frames from frame `i` on while whole groups remain; returns the next
  // frame. The bytes of a group run between its first and its last frame's, and its first lies
  // in the window the previous group used: the last one alone says whether that still holds.
  template <std::uint32_t FRAMES>
  QUERN_AVX2_TARGET std::uint32_t play(std::uint32_t i, std::uint32_t frames) {
    for (; i + FRAMES <= frames; i += FRAMES) {
      const std::uint32_t last = (position + (FRAMES - 1) * step) >> FIXED_SHIFT;
      if (last - first >= WINDOW) refill();
      for (std::uint32_t k = 0; k < FRAMES; k += LANES) {
        const __m256i offsets =
            _mm256_sub_epi32(_mm256_srli_epi32(positions, FIXED_SHIFT), window_first);
        put_pairs<ADD>(out + 2 * (i + k), _mm256_permutevar8x32_epi32(window_pairs, offsets));
        positions = _mm256_add_epi32(positions, vector_step);
      }
      position += FRAMES * step;
    }
    return i;
  }

  template <std::uint32_t FRAMES>
  QUERN_AVX2_TARGET std::uint32_t mix(std::uint32_t frames) {
    start();
    std::uint32_t i = play<FRAMES>(0, frames);
    if constexpr (FRAMES > LANES) i = play<LANES>(i, frames);
    return mix_pairs_sse2<ADD>(data, position, step, out + 2 * i, frames - i, pairs);
  }
};

// One run of frames whose bytes lie in [lowest, highest], at least sixteen of them, advancing
// monotonically by at most one byte a frame (used up to SLIDING_STEPS). The pairs of sixteen bytes
// in a row are held in two registers; once a group of eight frames reaches past them, the window
// slides on by eight bytes (one group never advances more), so each byte's pair is looked up once.
// At the run's far end the window is taken back inside the range instead.
template <bool ADD, bool BACKWARD>
QUERN_AVX2_TARGET std::uint32_t mix_sliding(const std::uint8_t* data, std::uint32_t position,
                                            std::uint32_t step, std::int16_t* out,
                                            std::uint32_t frames, const std::uint32_t* pairs,
                                            std::uint32_t lowest, std::uint32_t highest) {
  constexpr std::uint32_t SLIDING = 2 * WINDOW;  // bytes the two registers hold
  __m256i positions = lane_positions(position, step);
  const __m256i vector_step = _mm256_set1_epi32(static_cast<int>(step * LANES));
  const __m256i upper_half = _mm256_set1_epi32(WINDOW - 1);
  const std::uint32_t group_span = (LANES - 1) * step;
  // The window's lowest byte; both registers are looked up afresh from there.
  const std::uint32_t at = position >> FIXED_SHIFT;
  std::uint32_t first = BACKWARD ? std::max(at, lowest + (SLIDING - 1)) - (SLIDING - 1)
                                 : std::min(at, highest - (SLIDING - 1));
  __m256i low = look_up_eight(data, first, pairs);
  __m256i high = look_up_eight(data, first + WINDOW, pairs);
  __m256i window_first = _mm256_set1_epi32(static_cast<int>(first));
  std::uint32_t i = 0;
  for (; i + LANES <= frames; i += LANES) {
    const std::uint32_t last = (position + group_span) >> FIXED_SHIFT;
    if constexpr (BACKWARD) {
      if (last < first) {
        if (first >= lowest + WINDOW) {
          first -= WINDOW;
          high = low;
          low = look_up_eight(data, first, pairs);
        } else {
          first = lowest;
          low = look_up_eight(data, first, pairs);
          high = look_up_eight(data, first + WINDOW, pairs);
        }
        window_first = _mm256_set1_epi32(static_cast<int>(first));
      }
    } else {
      if (last - first >= SLIDING) {
        if (first + SLIDING + WINDOW - 1 <= highest) {
          first += WINDOW;
          low = high;
          high = look_up_eight(data, first + WINDOW, pairs);
        } else {
          first = highest - (SLIDING - 1);
          low = look_up_eight(data, first, pairs);
          high = look_up_eight(data, first + WINDOW, pairs);
        }
        window_first = _mm256_set1_epi32(static_cast<int>(first));
      }
    }
    const __m256i offsets =
        _mm256_sub_epi32(_mm256_srli_epi32(positions, FIXED_SHIFT), window_first);
    const __m256i beyond = _mm256_cmpgt_epi32(offsets, upper_half);
    put_pairs<ADD>(out + 2 * i,
                   _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, offsets),
                                      _mm256_permutevar8x32_epi32(high, offsets), beyond));
    positions = _mm256_add_epi32(positions, vector_step);
    position += LANES * step;
  }
  return mix_pairs_sse2<ADD>(data, position, step, out + 2 * i, frames - i, pairs);
}

// Any run: each frame's pair looked up at its own position, as the scalar loop reads them,
// eight frames to a vector. Nothing beyond the played bytes is read, and positions wrap as
// the scalar loop's do.
template <bool ADD>
QUERN_AVX2_TARGET std::uint32_t mix_each_frame(const std::uint8_t* data, std::uint32_t position,
                                               std::uint32_t step, std::int16_t* out,
                                               std::uint32_t frames, const std::uint32_t* pairs) {
  std::uint32_t i = 0;
  for (; i + LANES <= frames; i += LANES) {
    put_pairs<ADD>(out + 2 * i, eight_pairs([&](std::uint32_t k) {
                     return static_cast<int>(pairs[data[(position + k * step) >> FIXED_SHIFT]]);
                   }));
    position += LANES * step;
  }
  return mix_pairs_sse2<ADD>(data, position, step, out + 2 * i, frames - i, pairs);
}

// The bytes a run of `frames` frames plays, when its positions stay on one side of the 32-bit
// wrap and its step, forward or (as its two's complement) backward, is one `takes` accepts.
struct RunBytes {
  bool backward;
  std::uint32_t lowest, highest;
};
template <class Takes>
inline std::optional<RunBytes> run_bytes(std::uint32_t position, std::uint32_t step,
                                         std::uint32_t frames, Takes takes) {
  const std::uint64_t last = frames - 1;
  const std::uint32_t back = 0u - step;
  if (takes(step) && std::uint64_t{position} + last * step <= 0xFFFFFFFFu)
    return RunBytes{false, position >> FIXED_SHIFT,
                    static_cast<std::uint32_t>(position + last * step) >> FIXED_SHIFT};
  if (takes(back) && last * back <= position)
    return RunBytes{true, static_cast<std::uint32_t>(position - last * back) >> FIXED_SHIFT,
                    position >> FIXED_SHIFT};
  return std::nullopt;
}

// A run over bytes [lowest, highest], forward or BACKWARD, `distance` (16.16) a frame, at most
// SLIDING_STEPS: the windowed loops where the range holds their window.
template <bool ADD, bool BACKWARD>
QUERN_AVX2_TARGET std::uint32_t mix_windowed(const std::uint8_t* data, std::uint32_t position,
                                             std::uint32_t step, std::int16_t* out,
                                             std::uint32_t frames, const std::uint32_t* pairs,
                                             std::uint32_t lowest, std::uint32_t highest) {
  const std::uint32_t distance = BACKWARD ? 0u - step : step;
  const std::uint32_t bytes = highest - lowest + 1;
  if (group_fits<16>(distance) && bytes >= WINDOW) {
    WindowedRun<ADD, BACKWARD> run{data, pairs, out, position, step, lowest, highest};
    if (group_fits<32>(distance)) return run.template mix<32>(frames);
    return run.template mix<16>(frames);
  }
  if (bytes >= 2 * WINDOW)
    return mix_sliding<ADD, BACKWARD>(data, position, step, out, frames, pairs, lowest, highest);
  return mix_each_frame<ADD>(data, position, step, out, frames, pairs);
}

template <bool ADD>
QUERN_AVX2_TARGET std::uint32_t mix_pairs_avx2(const std::uint8_t* __restrict data,
                                               std::uint32_t position, std::uint32_t step,
                                               std::int16_t* __restrict out, std::uint32_t frames,
                                               const std::uint32_t* __restrict pairs) {
  // The windows take steps up to SLIDING_STEPS, forward or backward.
  if (frames >= LANES) {
    const auto run =
        run_bytes(position, step, frames, [](std::uint32_t d) { return d <= SLIDING_STEPS; });
    if (run && run->backward)
      return mix_windowed<ADD, true>(data, position, step, out, frames, pairs, run->lowest,
                                     run->highest);
    if (run)
      return mix_windowed<ADD, false>(data, position, step, out, frames, pairs, run->lowest,
                                      run->highest);
  }
  return mix_each_frame<ADD>(data, position, step, out, frames, pairs);
}

// The formed loops take sixteen frames a pass, eight to each 128-bit half; a half picks its
// frames' bytes by one in-lane byte shuffle out of the sixteen bytes from its lowest one on.
// Up to SPREAD_STEPS a frame the halves hold frames 0-3 with 8-11 and 4-7 with 12-15, whose
// pairs then come out in frame order; up to FORMED_STEPS they hold frames 0-7 and 8-15, whose
// pairs take a cross-half permute. Each limit keeps a half's bytes within sixteen from any
// fraction.
constexpr std::uint32_t FORMED_GROUP = 2 * LANES;
constexpr std::uint32_t SPREAD_STEPS = (2 * WINDOW - 1) * ONE_BYTE / 11;
constexpr std::uint32_t FORMED_STEPS = (2 * WINDOW - 1) * ONE_BYTE / (LANES - 1);

// One run of frames whose bytes lie in [lowest, highest], at least sixteen of them, forward
// or BACKWARD, in halves of frames 0-7 and 8-15 (SPLIT) or else spread. A half's sixteen
// bytes are taken from its lowest one on, moved back inside the range at the run's ends.
// Both sides' values are computed in the table's closed form.
template <bool ADD, bool BACKWARD, bool SPLIT>
struct FormedRun {
  const std::uint8_t* data;
  std::uint32_t step, lowest, last_window;  // last_window: the highest first byte of a window
  __m256i left_multiplier, right_multiplier, right_sign;
  __m128i shift;

  // The frames of the two halves that read their lowest bytes.
  static constexpr std::uint32_t LOW_A = BACKWARD ? (SPLIT ? 7 : 11) : 0;
  static constexpr std::uint32_t LOW_B = BACKWARD ? 15 : (SPLIT ? 8 : 4);

  // The pairs of sixteen frames from `position` on: frames 0-7 in `first`, 8-15 in `second`.
  // `positions_a` and `_b` hold the frames' positions as the halves take them; a CLAMPED
  // group may reach past the run (its last group, of which only the frames inside are kept).
  template <bool CLAMPED>
  QUERN_AVX2_TARGET void group(std::uint32_t position, __m256i positions_a, __m256i positions_b,
                               __m256i& first, __m256i& second) const {
    std::uint32_t low_a = (position + LOW_A * step) >> FIXED_SHIFT;
    std::uint32_t low_b = (position + LOW_B * step) >> FIXED_SHIFT;
    const __m256i indices = _mm256_packus_epi32(_mm256_srli_epi32(positions_a, FIXED_SHIFT),
                                                _mm256_srli_epi32(positions_b, FIXED_SHIFT));
    __m256i firsts;
    if (!CLAMPED && std::max(low_a, low_b) <= last_window) {
      // Each half's lowest byte is that of its word 0 forward, of its word 7 backward.
      const __m256i lowest_word = BACKWARD ? _mm256_set1_epi16(0x0F0E) : _mm256_set1_epi16(0x0100);
      firsts = _mm256_shuffle_epi8(indices, lowest_word);
    } else {
      // Frames past the run step outside the range: those positions wrap, so neither end may
      // be trusted.
      const std::uint32_t highest_in = position >> FIXED_SHIFT;
      auto inside = [&](std::uint32_t at) {
        if constexpr (CLAMPED) {
          if (BACKWARD ? at > highest_in : at < lowest) at = BACKWARD ? lowest : highest_in;
        }
        return std::clamp(at, lowest, last_window);
      };
      low_a = inside(low_a);
      low_b = inside(low_b);
      firsts =
          _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi16(static_cast<short>(low_a))),
                                  _mm_set1_epi16(static_cast<short>(low_b)), 1);
    }
    const __m256i window = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + low_a))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + low_b)), 1);
    // Each 16-bit lane picks its byte into the low half and zero (80h) into the high half.
    const __m256i control = _mm256_or_si256(_mm256_sub_epi16(indices, firsts),
                                            _mm256_set1_epi16(static_cast<short>(0x8000)));
    const __m256i d =
        _mm256_sub_epi16(_mm256_shuffle_epi8(window, control), _mm256_set1_epi16(128));
    const __m256i x = _mm256_sll_epi16(_mm256_abs_epi16(d), shift);
    const __m256i left = _mm256_sign_epi16(_mm256_mulhi_epu16(x, left_multiplier), d);
    const __m256i right = _mm256_sign_epi16(_mm256_mulhi_epu16(x, right_multiplier),
                                            _mm256_sign_epi16(d, right_sign));
    const __m256i low_pairs = _mm256_unpacklo_epi16(left, right);
    const __m256i high_pairs = _mm256_unpackhi_epi16(left, right);
    if constexpr (SPLIT) {  // frames 0-3 with 8-11, and 4-7 with 12-15
      first = _mm256_permute2x128_si256(low_pairs, high_pairs, 0x20);
      second = _mm256_permute2x128_si256(low_pairs, high_pairs, 0x31);
    } else {  // frames 0-7, and 8-15
      first = low_pairs;
      second = high_pairs;
    }
  }

  QUERN_AVX2_TARGET std::uint32_t mix(std::uint32_t position, std::int16_t* out,
                                      std::uint32_t frames) const {
    const __m256i steps = _mm256_set1_epi32(static_cast<int>(step));
    const __m256i start = _mm256_set1_epi32(static_cast<int>(position));
    // Packed to 16 bits (each 128-bit half of both in turn), these give the halves' frames.
    const __m256i frames_a = SPLIT ? _mm256_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11)
                                   : _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i frames_b = SPLIT ? _mm256_setr_epi32(4, 5, 6, 7, 12, 13, 14, 15)
                                   : _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15);
    __m256i positions_a = _mm256_add_epi32(start, _mm256_mullo_epi32(frames_a, steps));
    __m256i positions_b = _mm256_add_epi32(start, _mm256_mullo_epi32(frames_b, steps));
    const __m256i advance = _mm256_set1_epi32(static_cast<int>(step * FORMED_GROUP));
    std::uint32_t i = 0;
    __m256i first, second;
    for (; i + FORMED_GROUP <= frames; i += FORMED_GROUP) {
      group<false>(position, positions_a, positions_b, first, second);
      put_pairs<ADD>(out + 2 * i, first);
      put_pairs<ADD>(out + 2 * i + 2 * LANES, second);
      positions_a = _mm256_add_epi32(positions_a, advance);
      positions_b = _mm256_add_epi32(positions_b, advance);
      position += FORMED_GROUP * step;
    }
    // The last frames: one more group, staged, of which only the frames of the run are
    // written.
    if (const std::uint32_t rest = frames - i; rest > 0) {
      group<true>(position, positions_a, positions_b, first, second);
      alignas(32) std::int16_t staged[2 * FORMED_GROUP];
      _mm256_store_si256(reinterpret_cast<__m256i*>(staged), first);
      _mm256_store_si256(reinterpret_cast<__m256i*>(staged + 2 * LANES), second);
      std::int16_t* to = out + 2 * i;
      const std::uint32_t whole = rest & ~3u;  // frames taken four at a time
      for (std::uint32_t k = 0; k < whole; k += 4) {
        auto* p = reinterpret_cast<__m128i*>(to + 2 * k);
        __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(staged + 2 * k));
        if constexpr (ADD) v = _mm_add_epi16(_mm_loadu_si128(p), v);  // 16-bit lanes wrap
        _mm_storeu_si128(p, v);
      }
      for (std::uint32_t v = 2 * whole; v < 2 * rest; ++v) {
        if constexpr (ADD)
          to[v] = static_cast<std::int16_t>(to[v] + staged[v]);
        else
          to[v] = staged[v];
      }
      position += rest * step;
    }
    return position;
  }
};

template <bool ADD, bool BACKWARD, bool SPLIT>
QUERN_AVX2_TARGET std::uint32_t mix_formed(const std::uint8_t* data, std::uint32_t position,
                                           std::uint32_t step, std::int16_t* out,
                                           std::uint32_t frames, const FormedSides& sides,
                                           std::uint32_t lowest, std::uint32_t highest) {
  const FormedRun<ADD, BACKWARD, SPLIT> run{data,
                                            step,
                                            lowest,
                                            highest - (2 * WINDOW - 1),
                                            _mm256_set1_epi16(static_cast<short>(sides.left)),
                                            _mm256_set1_epi16(static_cast<short>(sides.right)),
                                            _mm256_set1_epi16(sides.negate_right ? -1 : 1),
                                            _mm_cvtsi32_si128(sides.shift)};
  return run.mix(position, out, frames);
}

template <bool ADD, bool BACKWARD>
QUERN_AVX2_TARGET std::uint32_t mix_formed_run(const std::uint8_t* data, std::uint32_t position,
                                               std::uint32_t step, std::int16_t* out,
                                               std::uint32_t frames, const FormedSides& sides,
                                               std::uint32_t lowest, std::uint32_t highest) {
  const std::uint32_t distance = BACKWARD ? 0u - step : step;
  if (distance <= SPREAD_STEPS)
    return mix_formed<ADD, BACKWARD, false>(data, position, step, out, frames, sides, lowest,
                                            highest);
  return mix_formed<ADD, BACKWARD, true>(data, position, step, out, frames, sides, lowest, highest);
}

// Runs the formed loops reach (on one side of the position's 32-bit wrap, over sixteen bytes
// or more, at most FORMED_STEPS a frame) in closed form; any other through the pair table,
// as are steps so short that the windowed loops' groups of 32 frames take them faster.
template <bool ADD>
QUERN_AVX2_TARGET std::uint32_t mix_formed_pairs(const std::uint8_t* __restrict data,
                                                 std::uint32_t position, std::uint32_t step,
                                                 std::int16_t* __restrict out, std::uint32_t frames,
                                                 const FormedSides& sides) {
  auto formed = [](std::uint32_t distance) {
    return distance <= FORMED_STEPS && !group_fits<32>(distance);
  };
  if (frames >= FORMED_GROUP) {
    const auto run = run_bytes(position, step, frames, formed);
    if (run && run->highest - run->lowest >= 2 * WINDOW - 1) {
      if (run->backward)
        return mix_formed_run<ADD, true>(data, position, step, out, frames, sides, run->lowest,
                                         run->highest);
      return mix_formed_run<ADD, false>(data, position, step, out, frames, sides, run->lowest,
                                        run->highest);
    }
  }
  return mix_pairs_avx2<ADD>(data, position, step, out, frames,
                             stereo_pairs(sides.left_row, sides.right_row, sides.negate_right));
}

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

constexpr PairLoop AVX2_PAIR_LOOPS[2] = {mix_pairs_avx2<false>, mix_pairs_avx2<true>};
constexpr FormedPairLoop AVX2_FORMED_PAIR_LOOPS[2] = {mix_formed_pairs<false>,
                                                      mix_formed_pairs<true>};

}  // namespace

const PairLoop* avx2_pair_loops() {
  static const bool available = has_avx2();
  return available ? AVX2_PAIR_LOOPS : nullptr;
}

const FormedPairLoop* avx2_formed_pair_loops() {
  static const bool available = has_avx2();
  return available ? AVX2_FORMED_PAIR_LOOPS : nullptr;
}

}  // namespace sound::mixer

#elif QUERN_MIX_SSE2
namespace sound::mixer {
const PairLoop* avx2_pair_loops() {
  return nullptr;
}
const FormedPairLoop* avx2_formed_pair_loops() {
  return nullptr;
}
}  // namespace sound::mixer
#endif
