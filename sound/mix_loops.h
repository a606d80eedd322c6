// The per-frame loops of channel mixing, all from one template: one sample byte fetched at
// the integer part of a 16.16 position, one table lookup per output side, a store (the first
// channel of a piece) or an add (every later one). Nothing else happens per frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sound::mixer {

enum class Placement : std::uint8_t { mono, left, right, middle, surround, general };
constexpr std::size_t PLACEMENTS = 6;

// Renders `frames` frames from `position` on, stepping by `step` (a negative step is its two's
// complement: the position wraps like the 16-bit integer/fraction pair it stands for).
// Placements with one row (mono, full left or right, middle, surround) take it as left_row;
// general panning takes both. Returns the position after the last frame.
using MixLoop = std::uint32_t (*)(const std::uint8_t* data, std::uint32_t position,
                                  std::uint32_t step, std::int16_t* out, std::uint32_t frames,
                                  const std::int16_t* left_row, const std::int16_t* right_row);

template <Placement P, bool ADD>
std::uint32_t mix_loop(const std::uint8_t* __restrict data, std::uint32_t position,
                       std::uint32_t step, std::int16_t* __restrict out, std::uint32_t frames,
                       const std::int16_t* __restrict left_row,
                       const std::int16_t* __restrict right_row) {
  auto put = [](std::int16_t& to, std::int16_t value) {
    if constexpr (ADD)
      to = static_cast<std::int16_t>(to + value);  // 16-bit accumulators wrap
    else
      to = value;
  };
  constexpr std::uint32_t STRIDE = P == Placement::mono ? 1 : 2;
  std::int16_t* const end = out + std::size_t{frames} * STRIDE;
#pragma GCC unroll 8
  for (std::int16_t* frame = out; frame != end; frame += STRIDE) {
    std::uint8_t byte = data[position >> 16];
    position += step;
    if constexpr (P == Placement::mono) {
      put(frame[0], left_row[byte]);
    } else if constexpr (P == Placement::left) {
      put(frame[0], left_row[byte]);
      if constexpr (!ADD) frame[1] = 0;
    } else if constexpr (P == Placement::right) {
      if constexpr (!ADD) frame[0] = 0;
      put(frame[1], left_row[byte]);
    } else if constexpr (P == Placement::middle) {
      std::int16_t t = left_row[byte];
      put(frame[0], t);
      put(frame[1], t);
    } else if constexpr (P == Placement::surround) {
      std::int16_t t = left_row[byte];
      put(frame[0], t);
      put(frame[1], static_cast<std::int16_t>(-t));
    } else {
      put(frame[0], left_row[byte]);
      put(frame[1], right_row[byte]);
    }
  }
  return position;
}

// The twelve loops: [placement][0 store, 1 add].
constexpr std::array<std::array<MixLoop, 2>, PLACEMENTS> MIX_LOOPS{{
    {mix_loop<Placement::mono, false>, mix_loop<Placement::mono, true>},
    {mix_loop<Placement::left, false>, mix_loop<Placement::left, true>},
    {mix_loop<Placement::right, false>, mix_loop<Placement::right, true>},
    {mix_loop<Placement::middle, false>, mix_loop<Placement::middle, true>},
    {mix_loop<Placement::surround, false>, mix_loop<Placement::surround, true>},
    {mix_loop<Placement::general, false>, mix_loop<Placement::general, true>},
}};

}  // namespace sound::mixer
