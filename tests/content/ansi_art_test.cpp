// The art converter's reader: ANSI escapes, wrap, SAUCE and ^Z, raw cells, and clear refusals
// of art that is not the declared size.
#include "ansi_art.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

std::uint16_t cell(const ArtCells& art, int x, int y) {  // 0-based: character | attribute << 8
  std::size_t at = 2 * (static_cast<std::size_t>(y) * art.columns + x);
  return static_cast<std::uint16_t>(art.cells[at] | (art.cells[at + 1] << 8));
}

std::vector<std::uint8_t> sauce_record(int width, int height) {
  std::vector<std::uint8_t> r(128, ' ');
  std::string id = "SAUCE00";
  std::copy(id.begin(), id.end(), r.begin());
  r[94] = 1;  // character art
  r[95] = 1;  // ANSi
  r[96] = static_cast<std::uint8_t>(width);
  r[97] = static_cast<std::uint8_t>(width >> 8);
  r[98] = static_cast<std::uint8_t>(height);
  r[99] = static_cast<std::uint8_t>(height >> 8);
  r[104] = 0;
  return r;
}
}  // namespace

TEST(AnsiArt, ColoursMovesAndErases) {
  // ANSI red is PC colour 4, blue is 1; bold brightens the foreground.
  std::string text =
      "\x1b[0;1;31;44mA"                       // bright red on blue
      "\x1b[0mB"                               // grey on black
      "\x1b[3;5HC"                             // row 3, column 5
      "\x1b[2AD"                               // up two
      "\x1b[s\x1b[1;1H\x1b[92mE"               // save, home, bright green
      "\x1b[uF"                                // back where saved
      "\x1b[5;1H\x1b[45mxxxx\x1b[1;3H\x1b[K";  // erase the top row from column 3
  ArtCells art;
  ASSERT_EQ(parse_ansi_art(bytes(text), 10, 5, art), "");
  EXPECT_EQ(cell(art, 0, 0), 0x0A45);  // E overwrote A
  EXPECT_EQ(cell(art, 1, 0), 0x0742);
  EXPECT_EQ(cell(art, 4, 2), 0x0743);
  EXPECT_EQ(cell(art, 5, 0), 0x5A20);  // erased with the current colours
  EXPECT_EQ(cell(art, 6, 0), 0x5A20);  // F was written at the saved place, then erased
  EXPECT_EQ(cell(art, 3, 4), 0x5A78);
  EXPECT_EQ(cell(art, 9, 3), 0x0720);  // untouched cells are grey blanks
}

TEST(AnsiArt, FullRowsWrapOnceWithOrWithoutLineEnds) {
  std::string row1(8, 'a'), row2(8, 'b'), row3(8, 'c');
  ArtCells a, b;
  ASSERT_EQ(parse_ansi_art(bytes(row1 + row2 + "\x1b[1m" + row3), 8, 3, a), "");
  ASSERT_EQ(parse_ansi_art(bytes(row1 + "\r\n" + row2 + "\r\n" + row3 + "\r\n"), 8, 3, b), "");
  EXPECT_EQ(cell(a, 7, 1) & 0xFF, 'b');
  EXPECT_EQ(cell(a, 0, 2), 0x0F63);
  EXPECT_EQ(cell(b, 0, 2) & 0xFF, 'c');
  EXPECT_EQ(cell(b, 0, 1) & 0xFF, 'b');
}

TEST(AnsiArt, SauceAndEndOfFileAreTolerated) {
  std::vector<std::uint8_t> file = bytes("ab\r\ncd");
  file.push_back(0x1A);
  std::vector<std::uint8_t> sauce = sauce_record(4, 2);
  file.insert(file.end(), sauce.begin(), sauce.end());
  ArtCells art;
  ASSERT_EQ(parse_ansi_art(file, 4, 2, art), "");
  EXPECT_EQ(cell(art, 1, 1) & 0xFF, 'd');
  // A SAUCE record that names another size is refused.
  EXPECT_NE(parse_ansi_art(file, 5, 2, art).find("SAUCE record says 4 columns"), std::string::npos);
  // ^Z alone ends the text too.
  EXPECT_EQ(parse_ansi_art(bytes("ab\r\ncd\x1a\r\nmore junk"), 4, 2, art), "");
}

TEST(AnsiArt, WrongSizesAndBadInputGetClearMessages) {
  ArtCells art;
  EXPECT_EQ(parse_ansi_art(bytes("a\r\nb\r\nc"), 4, 2, art), "the art is 3 rows high, expected 2");
  EXPECT_EQ(parse_ansi_art(bytes("a"), 4, 2, art), "the art is 1 rows high, expected 2");
  EXPECT_NE(parse_ansi_art(bytes("\x1b[99999B"
                                 "x"),
                           4, 2, art)
                .find("runs past"),
            std::string::npos);
  EXPECT_NE(parse_ansi_art(bytes("\x1b[3\x01m"), 4, 2, art).find("malformed"), std::string::npos);
  std::vector<std::uint8_t> cells(4 * 2 * 2, 0x41);
  EXPECT_EQ(parse_binary_art(cells, 4, 2, art), "");
  EXPECT_EQ(art.cells, cells);
  cells.pop_back();
  EXPECT_EQ(parse_binary_art(cells, 4, 2, art),
            "the art holds 15 bytes, expected 16 (4 x 2 cells of 2 bytes)");
}
