// The text effect every story line is written with: a 12-character highlight in a symmetric
// colour pattern runs along the line one column a step and back again, leaving the line in
// the pattern's outer colour. All output goes through the door library, so a caller sees it
// as the local screen does.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace doorstory {

constexpr std::size_t SWEEP_WIDTH = 12;
// Six colours c1..c6; the window shows c1..c6 then c6..c1.
using SweepColours = std::array<std::uint8_t, 6>;
using SweepPattern = std::array<std::uint8_t, SWEEP_WIDTH>;

SweepPattern sweep_pattern(const SweepColours& colours);

// Writes the length-prefixed `text` on row y so that its character k ends at column x + k:
// a forward pass of steps 0..L-1 and a backward pass of steps L..2, each after a door wait
// of `pause_ms`, each writing the 12 window characters in the pattern's colours on black.
void sweep_text(std::uint16_t x, std::uint16_t y, std::uint16_t pause_ms,
                std::span<const std::uint8_t> text, const SweepColours& colours);

}  // namespace doorstory
