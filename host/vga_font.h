// The glyphs a VGA shows in its 9-dot text modes for code page 437: the IBM VGA's 8x16 ROM
// font with the BIOS's 9x16 alternates over the codes they replace (M, T, V, W, X, Y, Z, m,
// v, w, x, 0 and a few signs), rasterised at build time (see tools/make_vga_font.cpp). 16
// bytes per character, top row first, bit 7 leftmost; the ninth dot is the renderer's.
#pragma once

#include <array>
#include <cstdint>

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;

extern const std::array<std::uint8_t, 256 * GLYPH_HEIGHT> VGA_FONT_9X16;
