// What the window repaints: the renderer reports the band of rows a cell change touched, a
// colour change only when the screen shows that colour, and everything for a new mode.
#include <gtest/gtest.h>

#include <vector>

#include "host/vga_render.h"

namespace {
struct Screen {
  std::vector<std::uint8_t> text = std::vector<std::uint8_t>(TEXT_CELLS * 2, 0);
  std::vector<std::uint8_t> graphics = std::vector<std::uint8_t>(64000, 0);
  VgaView view() {
    VgaView v;
    for (int i = 0; i < 16; ++i) v.attribute_palette[i] = static_cast<std::uint8_t>(i);
    v.dac.fill(0x20);
    v.text = text.data();
    v.graphics = graphics.data();
    return v;
  }
};
}  // namespace

TEST(PictureChange, CellsGiveTheirRowsAndOnlyShownColoursCount) {
  Screen s;
  for (int i = 0; i < TEXT_CELLS; ++i) s.text[i * 2 + 1] = 0x07;  // grey on black
  VgaRenderer r;
  VgaView v = s.view();
  EXPECT_TRUE(r.update(v, 0).size);  // the first picture: everything
  EXPECT_FALSE(r.update(v, 0).any());

  s.text[(3 * TEXT_COLUMNS + 10) * 2] = 'A';  // row 4 of the screen
  PictureChange cells = r.update(v, 0);
  EXPECT_FALSE(cells.size || cells.colours);
  EXPECT_GE(cells.first_row, 3 * CELL_HEIGHT);
  EXPECT_LE(cells.last_row, 4 * CELL_HEIGHT - 1);
  EXPECT_LE(cells.first_row, cells.last_row);

  v.dac[200 * 3] = 0x3F;  // an entry nothing on the screen uses
  EXPECT_FALSE(r.update(v, 0).any());
  v.dac[7 * 3] = 0x3F;  // the foreground's
  PictureChange colours = r.update(v, 0);
  EXPECT_TRUE(colours.colours);
  EXPECT_FALSE(colours.size);

  v.mode = MODE_GRAPHICS;
  EXPECT_TRUE(r.update(v, 0).size);
}

TEST(PictureChange, ABlackScreenIsToldFromADarkPicture) {
  Screen s;
  VgaRenderer r;
  VgaView v = s.view();
  v.dac.fill(0);
  r.update(v, 0);
  EXPECT_TRUE(r.all_black());
  s.text[0] = 'A';
  s.text[1] = 0x01;  // a glyph in colour 1, still black in this DAC
  r.update(v, 0);
  EXPECT_TRUE(r.all_black());
  // A cursor on a cleared screen (in grey, the default palette's colour 7) is not.
  s.text[0] = 0;
  for (int i = 0; i < TEXT_CELLS; ++i) s.text[i * 2 + 1] = 0x07;
  v.dac[7 * 3] = v.dac[7 * 3 + 1] = v.dac[7 * 3 + 2] = 0x2A;
  v.cursor_visible = true;
  v.cursor_start = 13;
  v.cursor_end = 14;
  r.update(v, 0);  // frame 0: the cursor is on
  EXPECT_TRUE(r.all_black());
  v.dac[1 * 3 + 2] = 0x01;  // but the faintest blue in a cell is something to look at
  s.text[0] = 'A';
  s.text[1] = 0x01;
  r.update(v, 0);
  EXPECT_FALSE(r.all_black());
}

// Cells redrawn row by row give the picture a fresh render gives, cursor and pointer included.
TEST(PictureChange, ARowByRowUpdateEqualsAFreshPicture) {
  Screen s;
  for (int i = 0; i < TEXT_CELLS; ++i) {
    s.text[i * 2] = static_cast<std::uint8_t>('A' + i % 26);
    s.text[i * 2 + 1] = static_cast<std::uint8_t>(i % 0x7F);
  }
  VgaView v = s.view();
  v.cursor_visible = true;
  v.cursor_offset = 5 * TEXT_COLUMNS + 3;
  v.cursor_start = 14;
  v.cursor_end = 15;
  v.pointer_cell = 20 * TEXT_COLUMNS + 40;
  VgaRenderer r;
  r.update(v, 0);
  s.text[(5 * TEXT_COLUMNS + 3) * 2] = 0xDB;        // under the cursor
  s.text[(20 * TEXT_COLUMNS + 40) * 2 + 1] = 0x1E;  // under the pointer
  s.text[(24 * TEXT_COLUMNS + 79) * 2] = 0xC4;      // the last cell, a line-drawing one
  PictureChange c = r.update(v, 0);
  EXPECT_EQ(c.first_row, 5 * CELL_HEIGHT);
  EXPECT_EQ(c.last_row, TEXT_IMAGE_HEIGHT - 1);
  VgaRenderer fresh;
  fresh.update(v, 0);
  for (int y = 0; y < TEXT_IMAGE_HEIGHT; ++y)
    ASSERT_TRUE(std::equal(r.index_row(y), r.index_row(y) + TEXT_IMAGE_WIDTH, fresh.index_row(y)))
        << "row " << y;
  for (int y = 1; y < TEXT_IMAGE_HEIGHT; ++y)
    EXPECT_EQ(r.same_as_row_above(y), fresh.same_as_row_above(y)) << "row " << y;
  for (int y = 0; y < TEXT_IMAGE_HEIGHT; ++y)
    EXPECT_EQ(r.row_entries(y), fresh.row_entries(y)) << "row " << y;
}
