// Build-time tool: rasterises the character set a VGA shows in its 9-dot text modes from a
// pixel-exact outline of it (Px_IBM_VGA9.ttf of Debian's fonts-pc) with FreeType at its
// native 16-pixel size: the 8x16 ROM font with the BIOS's 9x16 alternates loaded over the
// codes they replace, which is what the font's first eight columns carry. The ninth column
// is the VGA's own (it repeats the eighth for C0h-DFh and is blank elsewhere), so the tool
// checks it and keeps eight. Every code is checked against its 9x16 cell: the outline must
// cover whole pixels only (no grey at all), advance 9 pixels and stay inside the cell, and
// every code but 00h, 20h and FFh must set a pixel; else the build fails and says which
// codes are wrong.
//   make_vga_font FONT.ttf OUTPUT.inc
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "host/cp437.h"

namespace {

constexpr int CELL_WIDTH = 9;
constexpr int CELL_HEIGHT = 16;
constexpr int LINE_DRAWING_FIRST = 0xC0, LINE_DRAWING_LAST = 0xDF;
using Row = std::uint16_t;                  // bit 8 the leftmost dot, bit 0 the ninth
using Cell = std::array<Row, CELL_HEIGHT>;  // top row first

// The font draws the standard Greek code points anew for Greek text and keeps the ROM's own
// shapes of these codes at other code points, found by comparing each with a ROM dump.
struct RomShape {
  int code;
  char32_t code_point;
};
constexpr std::array<RomShape, 11> ROM_SHAPES = {{
    {0xE0, 0x0251},  // alpha: Latin alpha
    {0xE2, 0x1D26},  // Gamma: small capital Gamma
    {0xE3, 0x1D28},  // pi: small capital Pi
    {0xE4, 0x2211},  // Sigma: the summation sign
    {0xE5, 0x01A1},  // sigma: o with horn
    {0xE7, 0x1D1B},  // tau: small capital T
    {0xE8, 0x0278},  // Phi: Latin phi
    {0xE9, 0x03F4},  // Theta: the capital Theta symbol
    {0xEA, 0x2126},  // Omega: the ohm sign
    {0xED, 0x2205},  // phi: the empty set
    {0xEE, 0x2208},  // epsilon: the element-of sign
}};

char32_t code_point_of(int code) {
  for (const RomShape& r : ROM_SHAPES)
    if (r.code == code) return r.code_point;
  return CP437_UNICODE[code];
}

// Codes that a VGA shows blank: NUL, space and the non-breaking space.
bool blank_code(int code) {
  return code == 0x00 || code == 0x20 || code == 0xFF;
}

// One code's 9x16 cell, or the reason it does not fit the cell.
bool rasterise(FT_Face face, int ascender, int code, Cell& out, std::string& why) {
  out.fill(0);
  if (blank_code(code)) return true;
  FT_UInt index = FT_Get_Char_Index(face, code_point_of(code));
  if (index == 0) return why = "no glyph", false;
  // Rendered in grey levels on purpose: a pixel-exact outline gives only 0 and 255, so any
  // other level shows an outline that does not sit on the 16-pixel grid.
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
    return why = "cannot be rendered", false;
  const FT_GlyphSlot g = face->glyph;
  if (g->advance.x != CELL_WIDTH * 64) return why = "advance is not 9 pixels", false;
  const FT_Bitmap& b = g->bitmap;
  bool lit = false;
  for (unsigned row = 0; row < b.rows; ++row)
    for (unsigned col = 0; col < b.width; ++col) {
      std::uint8_t level = b.buffer[row * b.pitch + col];
      if (level == 0) continue;
      if (level != 255) return why = "grey pixels (not on the pixel grid)", false;
      int x = g->bitmap_left + static_cast<int>(col);
      int y = ascender - g->bitmap_top + static_cast<int>(row);
      if (x < 0 || x >= CELL_WIDTH || y < 0 || y >= CELL_HEIGHT)
        return why = "reaches outside the 9x16 cell", false;
      out[y] = static_cast<Row>(out[y] | (0x100 >> x));
      lit = true;
    }
  if (!lit) return why = "sets no pixel", false;
  const bool repeats = code >= LINE_DRAWING_FIRST && code <= LINE_DRAWING_LAST;
  for (Row r : out) {
    const bool ninth = r & 1, eighth = r & 2;
    if (ninth != (repeats && eighth))
      return why =
                 repeats ? "ninth column does not repeat the eighth" : "ninth column is not blank",
             false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_vga_font FONT.ttf OUTPUT.inc\n");
    return 2;
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "make_vga_font: cannot start FreeType\n");
    return 1;
  }
  if (FT_New_Face(library, argv[1], 0, &face) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, CELL_HEIGHT) != 0) {
    std::fprintf(stderr, "make_vga_font: %s: not a font FreeType can open at 16 pixels\n", argv[1]);
    FT_Done_FreeType(library);
    return 1;
  }
  // The cell's top is the font's ascender: the baseline sits that many rows down.
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  std::array<Cell, 256> cells{};
  std::string wrong;
  for (int code = 0; code < 256; ++code) {
    std::string why;
    if (!rasterise(face, ascender, code, cells[code], why)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "\n  %02Xh (U+%04X): ", code,
                    static_cast<unsigned>(code_point_of(code)));
      wrong += buf + why;
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (!wrong.empty()) {
    std::fprintf(stderr, "make_vga_font: %s does not give the VGA's 9x16 text glyphs for:%s\n",
                 argv[1], wrong.c_str());
    return 1;
  }
  std::ofstream o(argv[2], std::ios::binary);
  o << "// Generated by make_vga_font from " << argv[1] << "; do not edit.\n";
  for (const Cell& c : cells) {
    for (Row row : c) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X,", static_cast<unsigned>(row >> 1));
      o << buf;
    }
    o << "\n";
  }
  if (!o.flush()) {
    std::fprintf(stderr, "make_vga_font: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
