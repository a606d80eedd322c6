// The VGA's 8x16 character set for code page 437, the IBM VGA ROM font rasterised at build
// time (see tools/make_vga_font.cpp): 16 bytes per character, top row first, bit 7 leftmost.
#pragma once

#include <array>
#include <cstdint>

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;

extern const std::array<std::uint8_t, 256 * GLYPH_HEIGHT> VGA_FONT_8X16;
