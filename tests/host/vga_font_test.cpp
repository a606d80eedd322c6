// The embedded character set is the IBM VGA ROM font: every one of the 256 codes equals the
// fonts-pc outline rasterised here in FreeType's monochrome mode (the build used grey
// levels), and a few letters where other 8x16 fonts differ from the ROM are checked by eye.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host/cp437.h"
#include "host/vga_font.h"

namespace {

std::array<std::uint8_t, GLYPH_HEIGHT> embedded(int code) {
  std::array<std::uint8_t, GLYPH_HEIGHT> g{};
  for (int y = 0; y < GLYPH_HEIGHT; ++y) g[y] = VGA_FONT_8X16[code * GLYPH_HEIGHT + y];
  return g;
}

std::string picture(const std::array<std::uint8_t, GLYPH_HEIGHT>& g) {
  std::string s;
  for (std::uint8_t row : g) {
    for (int x = 0; x < 8; ++x) s += (row & (0x80 >> x)) ? '#' : '.';
    s += '\n';
  }
  return s;
}

}  // namespace

TEST(VgaFont, EveryCodeIsTheRomFontsGlyph) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, QUERN_VGA_FONT, 0, &face), 0) << QUERN_VGA_FONT;
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, GLYPH_HEIGHT), 0);
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  for (int code = 0; code < 256; ++code) {
    std::array<std::uint8_t, GLYPH_HEIGHT> expected{};
    if (code != 0x00 && code != 0x20 && code != 0xFF) {
      FT_UInt index = FT_Get_Char_Index(face, CP437_UNICODE[code]);
      ASSERT_NE(index, 0u) << "code " << code;
      ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
      const FT_Bitmap& b = face->glyph->bitmap;
      for (unsigned row = 0; row < b.rows; ++row)
        for (unsigned col = 0; col < b.width; ++col)
          if (b.buffer[row * b.pitch + col / 8] & (0x80 >> (col % 8))) {
            int x = face->glyph->bitmap_left + static_cast<int>(col);
            int y = ascender - face->glyph->bitmap_top + static_cast<int>(row);
            ASSERT_TRUE(x >= 0 && x < 8 && y >= 0 && y < GLYPH_HEIGHT) << "code " << code;
            expected[y] = static_cast<std::uint8_t>(expected[y] | (0x80 >> x));
          }
    }
    EXPECT_EQ(picture(embedded(code)), picture(expected)) << "code " << code;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// Letters that tell the ROM from the Linux console's default font: the ROM's w has a
// pointed middle stroke down to its foot, its A a peaked top.
TEST(VgaFont, LettersLookAsOnTheVga) {
  EXPECT_EQ(picture(embedded('w')),
            "........\n........\n........\n........\n........\n##...##.\n##...##.\n##.#.##.\n"
            "##.#.##.\n##.#.##.\n#######.\n.##.##..\n........\n........\n........\n........\n");
  EXPECT_EQ(picture(embedded('A')),
            "........\n........\n...#....\n..###...\n.##.##..\n##...##.\n##...##.\n#######.\n"
            "##...##.\n##...##.\n##...##.\n##...##.\n........\n........\n........\n........\n");
}
