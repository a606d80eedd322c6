// The VGA renderer: the ninth dot, the DAC's 6-to-8-bit widening through the attribute
// palette, blink and bright backgrounds, the cursor, mode 13h doubling, and the font itself.
#include <gtest/gtest.h>

#include "host/vga_font.h"
#include "host/vga_render.h"

namespace {

// Each test fills a small fake video state, renders a frame for a given frame number and compares
// single pixels with colours worked out from the same state. In text mode a cell's attribute picks
// one of 16 colours, the attribute palette turns that into a DAC index, and the DAC gives the RGB
// value. Blink and cursor phases depend only on the frame number passed in, so no test has to
// wait. The font table is checked on its own at the end.
constexpr std::array<std::uint8_t, 16> BIOS_ATTRIBUTE_PALETTE = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                 56, 57, 58, 59, 60, 61, 62, 63};

// The view points into this object's own vectors, so a copied Screen would still show the
// original's cells.
struct Screen {
  std::vector<std::uint8_t> text = std::vector<std::uint8_t>(TEXT_CELLS * 2, 0);
  std::vector<std::uint8_t> graphics = std::vector<std::uint8_t>(GRAPHICS_WIDTH * GRAPHICS_HEIGHT);
  VgaView view;
  Screen() {
    view.attribute_palette = BIOS_ATTRIBUTE_PALETTE;
    // Distinct DAC entries: index i is (i & 3Fh, 3Fh - (i & 3Fh), i >> 2).
    for (int i = 0; i < 256; ++i) {
      view.dac[i * 3] = static_cast<std::uint8_t>(i & 0x3F);
      view.dac[i * 3 + 1] = static_cast<std::uint8_t>(0x3F - (i & 0x3F));
      // Red and green repeat every 64 entries, and blue tells the repeats apart: entry 20 is (20,
      // 43, 5), entry 84 is (20, 43, 21).
      view.dac[i * 3 + 2] = static_cast<std::uint8_t>(i >> 2);
    }
    view.text = text.data();
    view.graphics = graphics.data();
  }
  void put(int cell, std::uint8_t ch, std::uint8_t attr) {
    text[cell * 2] = ch;
    text[cell * 2 + 1] = attr;
  }
  // Looks up the palette at the time of the call, so it follows later changes to the view. With
  // the table above, colour 6 is DAC entry 20.
  Rgb colour(int c) const { return dac_colour(view, view.attribute_palette[c]); }
};

}  // namespace

TEST(VgaRender, DacComponentsWidenSixBitsToEight) {
  Screen s;
  s.view.dac[3 * 10] = 0x3F;
  s.view.dac[3 * 10 + 1] = 0x20;
  s.view.dac[3 * 10 + 2] = 0x01;
  // The top two bits are repeated at the bottom: 20h becomes 80h | 02h = 82h, 3Fh reaches the full
  // FFh, and 01h gives 04h.
  EXPECT_EQ(dac_colour(s.view, 10), (Rgb{0xFF, 0x82, 0x04}));
  s.view.dac[3 * 10] = 0;
  EXPECT_EQ(dac_colour(s.view, 10).r, 0);
}

TEST(VgaRender, NinthDotRepeatsTheEighthOnlyForLineDrawingCharacters) {
  Screen s;
  for (int c = 0; c < 256; ++c) s.put(c, static_cast<std::uint8_t>(c), 0x1E);
  Image image;
  render_vga_frame(s.view, 0, image);
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  Rgb fg = s.colour(0x0E), bg = s.colour(0x01);
  for (int c = 0; c < 256; ++c) {
    // The code is also the cell number: C4h (196) is column 36 of row 2, so its cell starts at x
    // 324, y 32.
    int x0 = (c % 80) * 9, y0 = (c / 80) * 16;
    for (int row = 0; row < 16; ++row) {
      // Bit 0 is the rightmost of the eight font dots, drawn at x0 + 7.
      bool eighth = VGA_FONT_9X16[c * 16 + row] & 1;
      EXPECT_EQ(image.at(x0 + 7, y0 + row), eighth ? fg : bg) << c;
      bool ninth_lit = c >= 0xC0 && c <= 0xDF && eighth;
      ASSERT_EQ(image.at(x0 + 8, y0 + row), ninth_lit ? fg : bg) << "code " << c << " row " << row;
    }
  }
}

TEST(VgaRender, ColoursGoThroughTheAttributePaletteToTheDac) {
  Screen s;
  s.put(0, 0xDB, 0x06);  // full block in brown: attribute palette 6 -> DAC 20
  s.view.attribute_palette[6] = 200;
  Image image;
  render_vga_frame(s.view, 0, image);
  EXPECT_EQ(image.at(3, 3), dac_colour(s.view, 200));
}

TEST(VgaRender, BlinkingCellsShowTheirGlyphHalfTheTimeAndBrightBackgroundsWithoutBlink) {
  Screen s;
  // 9Ch splits into blink bit 7, background 1 and foreground 0Ch.
  s.put(0, 0xDB, 0x9C);  // blinking light red block on blue
  Image on, off;
  render_vga_frame(s.view, 0, on);
  render_vga_frame(s.view, CHARACTER_BLINK_PERIOD / 2, off);
  EXPECT_EQ(on.at(2, 2), s.colour(0x0C));
  EXPECT_EQ(off.at(2, 2), s.colour(0x01));
  EXPECT_EQ(off.at(8, 2), s.colour(0x01));  // the ninth dot of DBh blinks with it
  Image back_on;
  render_vga_frame(s.view, CHARACTER_BLINK_PERIOD, back_on);
  EXPECT_EQ(back_on.rgb, on.rgb);
  EXPECT_TRUE(picture_blinks(s.view));

  s.view.blink_enabled = false;
  // A space leaves only background to see. Cell 1 spans x 9 to 17, so x 12 lies inside it.
  s.put(1, ' ', 0x9C);
  render_vga_frame(s.view, CHARACTER_BLINK_PERIOD / 2, off);
  EXPECT_EQ(off.at(2, 2), s.colour(0x0C));   // no blinking
  EXPECT_EQ(off.at(12, 2), s.colour(0x09));  // bit 7 gives the bright background
  // Both cells still have bit 7 set, so the answer has to take the enable flag into account.
  EXPECT_FALSE(picture_blinks(s.view));
}

TEST(VgaRender, CursorCoversItsScanLinesAndBlinksEverySixteenFrames) {
  Screen s;
  s.put(81, 'A', 0x07);
  s.view.cursor_visible = true;
  s.view.cursor_start = 14;
  s.view.cursor_end = 15;
  s.view.cursor_offset = 81;
  Image on, off;
  render_vga_frame(s.view, 0, on);
  render_vga_frame(s.view, CURSOR_BLINK_PERIOD / 2, off);
  // Cell 81 is column 1 of row 1, with nine dots per column and sixteen lines per row.
  int x0 = 9, y0 = 16;
  for (int x = 0; x < 9; ++x) {
    EXPECT_EQ(on.at(x0 + x, y0 + 14), s.colour(7));
    EXPECT_EQ(on.at(x0 + x, y0 + 15), s.colour(7));
    EXPECT_EQ(off.at(x0 + x, y0 + 15), s.colour(0));
  }
  EXPECT_EQ(on.at(x0, y0 + 13), off.at(x0, y0 + 13));  // rows above are the glyph's own
  s.view.cursor_start = 0x20 | 14;                     // bit 5 hides it
  // Frame 0 is in the lit half and cursor_visible is still set, so only bit 5 can hide the cursor
  // here.
  EXPECT_FALSE(cursor_shown(s.view, 0));
}

TEST(VgaRender, TheMousePointerInvertsItsCellsColours) {
  Screen s;
  s.put(5, 0xDB, 0x1E);
  s.view.pointer_cell = 5;
  Image image;
  render_vga_frame(s.view, 0, image);
  // The full block shows only the foreground: 0Eh ^ 07h = 09h. The space below shows only the
  // background: 01h ^ 07h = 06h.
  EXPECT_EQ(image.at(5 * 9 + 2, 2), s.colour(0x0E ^ 0x07));  // yellow on blue: 69h
  s.put(6, ' ', 0x1E);
  s.view.pointer_cell = 6;
  render_vga_frame(s.view, 0, image);
  EXPECT_EQ(image.at(6 * 9 + 2, 2), s.colour(0x01 ^ 0x07));
  // The same Image is reused, so the cell the pointer left must be drawn again in its own colours.
  EXPECT_EQ(image.at(5 * 9 + 2, 2), s.colour(0x0E));  // no trail where it was
}

TEST(VgaRender, Mode13hShowsEachPixelAsTwoByTwo) {
  Screen s;
  s.view.mode = MODE_GRAPHICS;
  s.graphics[0] = 5;
  // The last source pixel lands on x 638 to 639, y 398 to 399. Its value, 77, is beyond the 16
  // palette entries: mode 13h pixels are expected to index the DAC directly.
  s.graphics[199 * 320 + 319] = 77;
  Image image;
  render_vga_frame(s.view, 0, image);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      EXPECT_EQ(image.at(dx, dy), dac_colour(s.view, 5));
      EXPECT_EQ(image.at(638 + dx, 398 + dy), dac_colour(s.view, 77));
    }
  EXPECT_EQ(image.at(2, 0), dac_colour(s.view, 0));
}

TEST(VgaFont, EveryCodeButBlankOnesHasAVisibleGlyph) {
  for (int c = 0; c < 256; ++c) {
    bool lit = false;
    for (int row = 0; row < 16; ++row) lit |= VGA_FONT_9X16[c * 16 + row] != 0;
    // Equality checks both ways: codes 0, 20h and FFh must be blank, and every other code must
    // light at least one dot.
    EXPECT_EQ(lit, c != 0 && c != 0x20 && c != 0xFF) << c;
  }
  // Spot checks of shapes every VGA font has: the full, left-half and lower-half blocks.
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(VGA_FONT_9X16[0xDB * 16 + row], 0xFF);
    EXPECT_EQ(VGA_FONT_9X16[0xDD * 16 + row], 0xF0);
  }
  EXPECT_EQ(VGA_FONT_9X16[0xDC * 16], 0x00);
  EXPECT_EQ(VGA_FONT_9X16[0xDC * 16 + 15], 0xFF);
}
