// The cell search of the painter's converter: a picture of 8x16 pixels a cell becomes text
// cells the way an ANSI artist shades, in full, half and shade blocks of the 16 VGA colours
// over the 8 background colours that stay steady while the VGA's blink is on.
//
// Each cell is judged at the size its strokes read at a normal viewing distance: eight
// blocks of 4x4 pixels (two across, four down), where a shade glyph counts as its share of
// lit pixels. A small term for the dither's own texture keeps flat areas flat, and a part of
// every cell's error is carried to the cells right and below it, so gradients turn into
// mixed shading instead of bands.
//
// chafa does this kind of search too, but its 16-colour palette is the xterm one (VGA blue
// 0,0,170 comes back as its bright blue) and it cannot be given the VGA's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

constexpr int CELLIFY_CELL_WIDTH = 8, CELLIFY_CELL_HEIGHT = 16;

struct CellifyOptions {
  double diffuse = 0.5;   // share of each cell's error passed on to its neighbours
  double texture = 0.25;  // how much a shade's dither pattern counts against it
};

// `rgb` holds columns*8 x rows*16 pixels, 3 bytes each, row after row. Returns the cells
// (character, attribute), row after row, with backgrounds 0-7 only; nothing when the
// picture is not that size.
std::vector<std::uint8_t> cellify(std::span<const std::uint8_t> rgb, int columns, int rows,
                                  const CellifyOptions& options);
