// The converter of pictures into text cells: flat areas come out solid in the VGA's own
// colours, edges as the half block on their side, soft gradients as shades in order, and a
// bright background never appears, since it would blink.
#include "screenfx/cell_search.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {
using screenfx::CELL_PIXELS_HIGH;
using screenfx::CELL_PIXELS_WIDE;
using screenfx::CellSearchOptions;
using Colour = std::array<std::uint8_t, 3>;

// The VGA's 16 text colours as mode 3 shows them.
constexpr std::array<Colour, 16> VGA = {{{0, 0, 0},
                                         {0, 0, 170},
                                         {0, 170, 0},
                                         {0, 170, 170},
                                         {170, 0, 0},
                                         {170, 0, 170},
                                         {170, 85, 0},
                                         {170, 170, 170},
                                         {85, 85, 85},
                                         {85, 85, 255},
                                         {85, 255, 85},
                                         {85, 255, 255},
                                         {255, 85, 85},
                                         {255, 85, 255},
                                         {255, 255, 85},
                                         {255, 255, 255}}};
constexpr Colour BLACK = VGA[0], BLUE = VGA[1], YELLOW = VGA[14], WHITE = VGA[15];

// A picture of columns x rows cells painted by a function of its pixel.
std::vector<std::uint8_t> convert(int columns, int rows,
                                  const std::function<Colour(int, int)>& paint,
                                  CellSearchOptions options = {}) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < rows * CELL_PIXELS_HIGH; ++y)
    for (int x = 0; x < columns * CELL_PIXELS_WIDE; ++x) {
      Colour c = paint(x, y);
      rgb.insert(rgb.end(), c.begin(), c.end());
    }
  return screenfx::cells_from_picture(rgb, columns, rows, options);
}

double linear(double v) {
  v /= 255;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
std::uint8_t encoded(double l) {
  double v = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(v * 255));
}
// a and b mixed in linear light, as a dither of the two shows on the screen.
Colour mix(Colour a, Colour b, double t) {
  Colour c;
  for (int i = 0; i < 3; ++i) c[i] = encoded(linear(a[i]) + (linear(b[i]) - linear(a[i])) * t);
  return c;
}

// The one colour a cell shows when it shows one only, else -1.
int solid_colour(std::uint8_t character, std::uint8_t attribute) {
  if (character == ' ') return attribute >> 4;
  if (character == 0xDB) return attribute & 15;
  return -1;
}
}  // namespace

TEST(CellSearch, AFlatAreaBecomesSolidCellsOfTheVgasOwnColour) {
  // Every VGA colour over an area of 6x3 cells: a blank on it, or a full block when it is
  // bright. Brown is the VGA's 170,85,0 (a terminal's palette has 170,170,0 there), and a
  // colour a little off one of the 16 stays that one, with no shade creeping in.
  for (int i = 0; i < 16; ++i) {
    for (int off : {0, 4}) {
      Colour c = VGA[static_cast<std::size_t>(i)];
      for (auto& v : c) v = static_cast<std::uint8_t>(v >= 128 ? v - off : v + off);
      std::vector<std::uint8_t> cells = convert(6, 3, [&](int, int) { return c; });
      ASSERT_EQ(cells.size(), 36u);
      for (std::size_t k = 0; k < cells.size(); k += 2) {
        EXPECT_EQ(solid_colour(cells[k], cells[k + 1]), i)
            << "colour " << i << " off by " << off << ", cell " << k / 2 << ": character "
            << int{cells[k]} << ", attribute " << int{cells[k + 1]};
        EXPECT_EQ(cells[k], i < 8 ? ' ' : 0xDB) << "colour " << i;
      }
    }
  }
  // A flat tone between two of them is one shade throughout, not a noise of several.
  for (auto [a, b, t] : {std::tuple{BLACK, BLUE, 0.45}, std::tuple{BLACK, VGA[2], 0.7},
                         std::tuple{VGA[6], YELLOW, 0.5}}) {
    Colour c = mix(a, b, t);
    std::vector<std::uint8_t> cells = convert(6, 3, [&](int, int) { return c; });
    ASSERT_EQ(cells.size(), 36u);
    EXPECT_TRUE(cells[0] >= 0xB0 && cells[0] <= 0xB2) << int{cells[0]};
    for (std::size_t k = 2; k < cells.size(); k += 2)
      EXPECT_TRUE(cells[k] == cells[0] && cells[k + 1] == cells[1])
          << int{c[0]} << "," << int{c[1]} << "," << int{c[2]} << ": cell " << k / 2
          << " is character " << int{cells[k]} << ", attribute " << int{cells[k + 1]}
          << ", the first " << int{cells[0]} << ", " << int{cells[1]};
  }
}

TEST(CellSearch, AnEdgeBecomesTheHalfBlockOnItsSide) {
  struct Case {
    const char* what;
    std::function<Colour(int, int)> paint;
    std::array<std::uint8_t, 8> cells;  // four cells in a row: character, attribute
  };
  const Case cases[] = {
      {"yellow from the middle of the third cell on blue",
       [](int x, int) { return x >= 20 ? YELLOW : BLUE; },
       {' ', 0x17, ' ', 0x17, 0xDE, 0x1E, 0xDB, 0x0E}},
      {"white up to the middle of the second cell, black after it",
       [](int x, int) { return x < 12 ? WHITE : BLACK; },
       {0xDB, 0x0F, 0xDD, 0x0F, ' ', 0x07, ' ', 0x07}},
      {"white over black at half height",
       [](int, int y) { return y < 8 ? WHITE : BLACK; },
       {0xDF, 0x0F, 0xDF, 0x0F, 0xDF, 0x0F, 0xDF, 0x0F}},
      {"blue over black at half height, in the third and fourth cell",
       [](int x, int y) { return x >= 16 && y < 8 ? BLUE : BLACK; },
       {' ', 0x07, ' ', 0x07, 0xDF, 0x01, 0xDF, 0x01}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> cells = convert(4, 1, c.paint, {0, 0.25, 1, 0});
    ASSERT_EQ(cells.size(), 8u) << c.what;
    for (std::size_t k = 0; k < 8; k += 2)
      EXPECT_TRUE(cells[k] == c.cells[k] && cells[k + 1] == c.cells[k + 1])
          << c.what << ", cell " << k / 2 << ": got character " << int{cells[k]} << ", attribute "
          << int{cells[k + 1]};
  }
}

TEST(CellSearch, ASoftGradientBecomesShadesInOrder) {
  // Black to blue across 12 cells, in linear light: blank black, then light, medium and dark
  // shade of blue on black (or their mirror, the lighter shade of black on blue), then blank
  // blue, each step no darker than the one before.
  for (double diffuse : {0.0, 0.5}) {
    const int columns = 12;
    std::vector<std::uint8_t> cells =
        convert(columns, 2,
                [&](int x, int) {
                  return mix(BLACK, BLUE,
                             std::clamp((x - 8.0) / (columns * CELL_PIXELS_WIDE - 24.0), 0.0, 1.0));
                },
                {diffuse, 0.25, 1, 0});
    ASSERT_EQ(cells.size(), 2u * columns * 2);
    for (int row = 0; row < 2; ++row) {
      std::string seen, glyphs;
      double last = -1;
      for (int x = 0; x < columns; ++x) {
        std::uint8_t ch = cells[static_cast<std::size_t>(2 * (row * columns + x))];
        std::uint8_t a = cells[static_cast<std::size_t>(2 * (row * columns + x) + 1)];
        int fg = a & 15, bg = a >> 4;
        double lit = ch == 0xB0 ? 2.0 / 9 : ch == 0xB1 ? 4.0 / 9 : ch == 0xB2 ? 6.0 / 9 : -1;
        double blue = 0;
        if (ch == ' ') {
          ASSERT_TRUE(bg == 0 || bg == 1) << "cell " << x << " is colour " << bg;
          blue = bg;
        } else {
          ASSERT_GT(lit, 0) << "cell " << x << " is character " << int{ch};
          ASSERT_TRUE((fg == 1 && bg == 0) || (fg == 0 && bg == 1)) << "cell " << x;
          blue = fg == 1 ? lit : 1 - lit;
        }
        EXPECT_GE(blue, last) << "diffuse " << diffuse << ", row " << row << ", cell " << x;
        last = blue;
        glyphs += ch == 0xB0 ? 'l' : ch == 0xB1 ? 'm' : ch == 0xB2 ? 'd' : ' ';
        seen += ch == ' ' ? (bg ? 'B' : '.')
                          : static_cast<char>('0' + static_cast<int>(blue * 9 + 0.5));
      }
      EXPECT_EQ(seen.front(), '.') << seen;
      EXPECT_EQ(seen.back(), 'B') << seen;
      for (char shade : {'l', 'm', 'd'}) EXPECT_NE(glyphs.find(shade), std::string::npos) << seen;
    }
  }
}

TEST(CellSearch, TheLiftRaisesDarkTonesAndKeepsTheirHue) {
  // A night blue and a night red too dark for any of the 16 but black come out black without
  // the lift, and in their own hue with it; black stays black.
  struct Case {
    Colour colour;
    int hue;  // the colour the lifted cell must show, with black or on black
  };
  const Case cases[] = {{{0, 0, 22}, 1}, {{24, 0, 0}, 4}, {{0, 26, 0}, 2}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> plain = convert(2, 1, [&](int, int) { return c.colour; });
    std::vector<std::uint8_t> lifted =
        convert(2, 1, [&](int, int) { return c.colour; }, {0.5, 0.25, 1, 0.5});
    ASSERT_EQ(plain.size(), 4u);
    ASSERT_EQ(lifted.size(), 4u);
    EXPECT_EQ(solid_colour(plain[0], plain[1]), 0) << c.hue;
    // Its colours: the hue, bright or dark, with black or a grey, the hue among them.
    int fg = lifted[0] == ' ' ? lifted[1] >> 4 : lifted[1] & 15, bg = lifted[1] >> 4;
    auto of_hue = [&](int colour) { return colour == c.hue || colour == c.hue + 8; };
    auto neutral = [](int colour) { return colour == 0 || colour == 7 || colour == 8; };
    bool shown =
        (of_hue(fg) || of_hue(bg)) && (of_hue(fg) || neutral(fg)) && (of_hue(bg) || neutral(bg));
    EXPECT_TRUE(shown) << "hue " << c.hue << ": character " << int{lifted[0]} << ", attribute "
                       << int{lifted[1]};
  }
  std::vector<std::uint8_t> black =
      convert(1, 1, [](int, int) { return BLACK; }, {0.5, 0.25, 1, 0.9});
  ASSERT_EQ(black.size(), 2u);
  EXPECT_EQ(solid_colour(black[0], black[1]), 0);
}

TEST(CellSearch, KeepsToThePiecesOwnColours) {
  // A lavender and a purple with magenta and pink left out come out in the colours left.
  for (Colour c : {Colour{196, 196, 247}, Colour{120, 40, 120}, VGA[5]}) {
    CellSearchOptions options;
    options.colours = static_cast<std::uint16_t>(0xFFFF & ~(1u << 5 | 1u << 13));
    std::vector<std::uint8_t> cells = convert(
        3, 2, [&](int, int) { return c; }, options);
    ASSERT_EQ(cells.size(), 12u);
    for (std::size_t k = 0; k < cells.size(); k += 2) {
      int fg = cells[k + 1] & 15, bg = cells[k + 1] >> 4;
      if (cells[k] != ' ') {
        EXPECT_TRUE(fg != 5 && fg != 13) << int{c[0]} << ": fg " << fg;
      }
      EXPECT_NE(bg, 5) << int{c[0]};
    }
  }
}

TEST(CellSearch, NeverUsesABlinkingBackgroundAndRefusesAWrongSize) {
  // A picture of every bright colour on every other: backgrounds must stay 0-7.
  std::vector<std::uint8_t> rgb;
  const int columns = 16, rows = 4;
  for (int y = 0; y < rows * CELL_PIXELS_HIGH; ++y)
    for (int x = 0; x < columns * CELL_PIXELS_WIDE; ++x) {
      std::uint8_t v = static_cast<std::uint8_t>(128 + (x * 7 + y * 13) % 128);
      rgb.insert(rgb.end(), {v, static_cast<std::uint8_t>(255 - v / 2), v});
    }
  std::vector<std::uint8_t> cells = screenfx::cells_from_picture(rgb, columns, rows, {});
  ASSERT_EQ(cells.size(), static_cast<std::size_t>(columns) * rows * 2);
  for (std::size_t i = 1; i < cells.size(); i += 2) EXPECT_LT(cells[i] >> 4, 8) << i / 2;
  rgb.pop_back();
  EXPECT_TRUE(screenfx::cells_from_picture(rgb, columns, rows, {}).empty());
}
