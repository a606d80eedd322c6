// The painter's converter: flat VGA colours come out flat, edges as half blocks, in-between
// tones as shades, and a bright background never appears, since it would blink.
#include "cell_search.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {
using Colour = std::array<std::uint8_t, 3>;
constexpr Colour BLACK{0, 0, 0}, BLUE{0, 0, 170}, WHITE{255, 255, 255}, YELLOW{255, 255, 85};

// One cell painted by a function of its pixel.
template <typename Paint>
std::vector<std::uint8_t> one_cell(Paint paint, CellifyOptions options = {0, 0.25}) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < CELLIFY_CELL_HEIGHT; ++y)
    for (int x = 0; x < CELLIFY_CELL_WIDTH; ++x) {
      Colour c = paint(x, y);
      rgb.insert(rgb.end(), c.begin(), c.end());
    }
  return cellify(rgb, 1, 1, options);
}

Colour mix(Colour a, Colour b, double t) {
  Colour c;
  for (int i = 0; i < 3; ++i) c[i] = static_cast<std::uint8_t>(a[i] + (b[i] - a[i]) * t + 0.5);
  return c;
}
}  // namespace

TEST(CellSearch, ChoosesTheGlyphAnArtistWould) {
  // A shade of a on b looks the same as the opposite shade of b on a: either is right.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> cell;
    std::uint8_t character, attribute;
    std::uint8_t or_character = 0, or_attribute = 0;
  };
  const Case cases[] = {
      {"flat blue is a blank on blue", one_cell([](int, int) { return BLUE; }), ' ', 0x17},
      {"flat white is a full block", one_cell([](int, int) { return WHITE; }), 0xDB, 0x0F},
      {"white over black is an upper half",
       one_cell([](int, int y) { return y < 8 ? WHITE : BLACK; }), 0xDF, 0x0F},
      {"yellow right of blue is a right half",
       one_cell([](int x, int) { return x >= 4 ? YELLOW : BLUE; }), 0xDE, 0x1E},
      {"half way from black to blue is the medium shade",
       one_cell([](int, int) { return mix(BLACK, BLUE, 0.5); }), 0xB1, 0x01, 0xB1, 0x10},
      {"a quarter of blue is the light shade",
       one_cell([](int, int) { return mix(BLACK, BLUE, 0.25); }), 0xB0, 0x01, 0xB2, 0x10},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.cell.size(), 2u) << c.what;
    bool first = c.cell[0] == c.character && c.cell[1] == c.attribute;
    bool second = c.cell[0] == c.or_character && c.cell[1] == c.or_attribute;
    EXPECT_TRUE(first || second) << c.what << ": got " << int{c.cell[0]} << ", attribute "
                                 << int{c.cell[1]};
  }
}

TEST(CellSearch, NeverUsesABlinkingBackgroundAndRefusesAWrongSize) {
  // A picture of every bright colour on every other: backgrounds must stay 0-7.
  std::vector<std::uint8_t> rgb;
  const int columns = 16, rows = 4;
  for (int y = 0; y < rows * CELLIFY_CELL_HEIGHT; ++y)
    for (int x = 0; x < columns * CELLIFY_CELL_WIDTH; ++x) {
      std::uint8_t v = static_cast<std::uint8_t>(128 + (x * 7 + y * 13) % 128);
      rgb.insert(rgb.end(), {v, static_cast<std::uint8_t>(255 - v / 2), v});
    }
  std::vector<std::uint8_t> cells = cellify(rgb, columns, rows, {});
  ASSERT_EQ(cells.size(), static_cast<std::size_t>(columns) * rows * 2);
  for (std::size_t i = 1; i < cells.size(); i += 2) EXPECT_LT(cells[i] >> 4, 8) << i / 2;
  rgb.pop_back();
  EXPECT_TRUE(cellify(rgb, columns, rows, {}).empty());
}
