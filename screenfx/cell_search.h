// The converter of pictures into text cells: for every 8x16 cell the glyph (blank, full block,
// upper, lower, left or right half block, light, medium or dark shade) and the two of the VGA's
// 16 colours, the background one of the 8 that stay steady while the blink is on, that look
// most like the picture. The release's painters draw every text screen through it at build
// time, and doorstory shows its 320x200 picture to a caller through it.
//
// A cell is judged as the eye reads it at a normal distance: in eight blocks of 4x4 pixels (two
// across, four down), a shade counting as its share of lit pixels of the nine the VGA draws
// across a cell, mixed in linear light. The error is the CIELAB difference of every block plus
// that of every step between neighbouring blocks, so an edge inside a cell is kept where it
// falls. A term for a shade's own texture keeps flat areas solid, and part of every cell's
// error goes on to the cells right and below, so a soft gradient becomes shades in order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace screenfx {

constexpr int CELL_PIXELS_WIDE = 8, CELL_PIXELS_HIGH = 16;

struct CellSearchOptions {
  double diffuse = 0.5;  // share of each cell's error passed on to its neighbours
  double texture = 0.1;  // how much a shade's dither pattern counts against it
  double edges = 1.0;    // weight of the steps between neighbouring blocks
  // 0 leaves the picture as it is; towards 1 dark tones are raised (CIELAB lightness L becomes
  // 100 (L/100)^(1 - lift)), each pixel's chroma a little less, its hue kept. A night picture
  // needs it on a 16-colour terminal, where the darkest colour but black is blue.
  double lift = 0;
  // 0 leaves the picture as it is; above it every block is pushed away from the mean of the
  // blocks round it by that share of their difference, so thin lines and edges that a cell
  // would average away (a wheel's rim, a roof against the sky) keep their contrast.
  double sharpen = 0;
  // The colours the cells may use, bit n for colour n: a piece keeps to its own palette, as
  // an artist leaves magenta out of a night scene.
  std::uint16_t colours = 0xFFFF;
};

// `rgb` holds columns*8 x rows*16 pixels, 3 bytes each (sRGB), row after row. Returns the
// cells (character, attribute), row after row, with backgrounds 0-7 only; nothing when the
// picture is not that size.
std::vector<std::uint8_t> cells_from_picture(std::span<const std::uint8_t> rgb, int columns,
                                             int rows, const CellSearchOptions& options);

}  // namespace screenfx
