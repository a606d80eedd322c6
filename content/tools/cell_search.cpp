// See cell_search.h.
#include "cell_search.h"

#include <array>
#include <limits>

#include "platform/chips/vga_palettes.h"

namespace {
constexpr int CELL_W = CELLIFY_CELL_WIDTH, CELL_H = CELLIFY_CELL_HEIGHT;
constexpr int SUB_X = 2, SUB_Y = 4, SUBS = SUB_X * SUB_Y;  // blocks a cell is judged in
constexpr int BLOCK_W = CELL_W / SUB_X, BLOCK_H = CELL_H / SUB_Y;

struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb operator+(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator-(Rgb a, Rgb b) {
  return {a.r - b.r, a.g - b.g, a.b - b.b};
}
Rgb operator*(Rgb a, double k) {
  return {a.r * k, a.g * k, a.b * k};
}
// Weighted so that an error in green, which the eye sees most, costs most.
double distance2(Rgb a, Rgb b) {
  Rgb d = a - b;
  return 2 * d.r * d.r + 4 * d.g * d.g + 3 * d.b * d.b;
}

constexpr const TextColours& VGA = DEFAULT_TEXT_COLOURS_8BIT;

struct Glyph {
  std::uint8_t code;
  std::array<double, SUBS> cover;  // lit share of each 4x4 block, row after row
  double dither;                   // lit share where the glyph is a pattern, else 0
};

const std::array<Glyph, 8> GLYPHS = {{
    {0xDB, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
    {0xDF, {1, 1, 1, 1, 0, 0, 0, 0}, 0},
    {0xDC, {0, 0, 0, 0, 1, 1, 1, 1}, 0},
    {0xDD, {1, 0, 1, 0, 1, 0, 1, 0}, 0},
    {0xDE, {0, 1, 0, 1, 0, 1, 0, 1}, 0},
    {0xB0, {.25, .25, .25, .25, .25, .25, .25, .25}, .25},
    {0xB1, {.5, .5, .5, .5, .5, .5, .5, .5}, .5},
    {0xB2, {.75, .75, .75, .75, .75, .75, .75, .75}, .75},
}};

Rgb colour(int index) {
  return {double(VGA[index][0]), double(VGA[index][1]), double(VGA[index][2])};
}

struct Choice {
  const Glyph* glyph = &GLYPHS[0];
  int fg = 0, bg = 0;
  double error = std::numeric_limits<double>::max();
};

Choice best_cell(const std::array<Rgb, SUBS>& target, double texture) {
  Choice best;
  for (const Glyph& g : GLYPHS) {
    for (int fg = 0; fg < 16; ++fg) {
      // A full block shows no background: try it once.
      for (int bg = 0; bg < (g.code == 0xDB ? 1 : 8); ++bg) {
        Rgb f = colour(fg), b = colour(bg);
        double e = 0;
        for (int s = 0; s < SUBS; ++s)
          e += distance2(target[s], f * g.cover[s] + b * (1 - g.cover[s]));
        if (g.dither > 0) e += texture * SUBS * g.dither * (1 - g.dither) * distance2(f, b);
        if (e < best.error) best = {&g, fg, bg, e};
      }
    }
  }
  return best;
}
}  // namespace

std::vector<std::uint8_t> cellify(std::span<const std::uint8_t> rgb, int columns, int rows,
                                  const CellifyOptions& options) {
  const int width = columns * CELL_W, height = rows * CELL_H;
  if (columns <= 0 || rows <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
    return {};
  const double diffuse = options.diffuse, texture = options.texture;
  // The picture at block resolution; error passed on from neighbours is added here.
  const int bw = columns * SUB_X, bh = rows * SUB_Y;
  std::vector<Rgb> blocks(static_cast<std::size_t>(bw) * bh);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      Rgb& b = blocks[static_cast<std::size_t>(y / BLOCK_H) * bw + x / BLOCK_W];
      b = b + Rgb{double(p[0]), double(p[1]), double(p[2])} * (1.0 / (BLOCK_W * BLOCK_H));
    }

  std::vector<std::uint8_t> cells;
  cells.reserve(static_cast<std::size_t>(columns) * rows * 2);
  auto block = [&](int cx, int cy, int s) -> Rgb& {
    return blocks[static_cast<std::size_t>(cy * SUB_Y + s / SUB_X) * bw + cx * SUB_X + s % SUB_X];
  };
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      std::array<Rgb, SUBS> target;
      for (int s = 0; s < SUBS; ++s) target[s] = block(cx, cy, s);
      Choice c = best_cell(target, texture);
      const Glyph* g = c.glyph;
      // Carry the error of the cell's average on, Floyd-Steinberg style, block by block.
      Rgb f = colour(c.fg), b = colour(c.bg);
      Rgb rest;
      for (int s = 0; s < SUBS; ++s)
        rest = rest + (target[s] - (f * g->cover[s] + b * (1 - g->cover[s]))) * (1.0 / SUBS);
      rest = rest * diffuse;
      auto pass = [&](int x, int y, double share) {
        if (x < 0 || x >= columns || y >= rows) return;
        for (int s = 0; s < SUBS; ++s) block(x, y, s) = block(x, y, s) + rest * share;
      };
      pass(cx + 1, cy, 7.0 / 16);
      pass(cx - 1, cy + 1, 3.0 / 16);
      pass(cx, cy + 1, 5.0 / 16);
      pass(cx + 1, cy + 1, 1.0 / 16);

      std::uint8_t code = g->code;
      int fg = c.fg, bg = c.bg;
      if (code == 0xDB && fg < 8) {  // a full block in a dark colour is a blank on it
        code = ' ';
        bg = fg;
        fg = 7;
      }
      cells.push_back(code);
      cells.push_back(static_cast<std::uint8_t>(bg << 4 | fg));
    }
  }

  return cells;
}
