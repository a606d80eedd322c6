// See cell_search.h.
#include "screenfx/cell_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/chips/vga_palettes.h"

namespace screenfx {

namespace {
constexpr int CELL_W = CELL_PIXELS_WIDE, CELL_H = CELL_PIXELS_HIGH;
constexpr int SUB_X = 2, SUB_Y = 4, SUBS = SUB_X * SUB_Y;  // blocks a cell is judged in
constexpr int BLOCK_W = CELL_W / SUB_X, BLOCK_H = CELL_H / SUB_Y;
constexpr double DIFFUSE_DEAD_ZONE = 5;  // CIELAB lightness a cell may miss by and pass nothing on
constexpr double CHROMA_FOLLOWS = 0.8;   // how far a lifted pixel's chroma follows its lightness

struct Vec {
  double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, double k) {
  return {a.x * k, a.y * k, a.z * k};
}
// The squared length of a CIELAB difference (or of any vector here).
double norm2(Vec a) {
  return a.x * a.x + a.y * a.y + a.z * a.z;
}

double to_linear(double v) {
  v /= 255;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double luminance(Vec linear) {
  return 0.2126 * linear.x + 0.7152 * linear.y + 0.0722 * linear.z;
}
double lab_f(double t) {
  return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
}
double lightness_of(double y) {
  return 116 * lab_f(y) - 16;
}
// CIELAB under D65 of a linear-light sRGB colour.
Vec lab(Vec c) {
  c = {std::clamp(c.x, 0.0, 1.0), std::clamp(c.y, 0.0, 1.0), std::clamp(c.z, 0.0, 1.0)};
  double x = (0.4124 * c.x + 0.3576 * c.y + 0.1805 * c.z) / 0.95047;
  double y = luminance(c);
  double z = (0.0193 * c.x + 0.1192 * c.y + 0.9505 * c.z) / 1.08883;
  double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

struct Glyph {
  std::uint8_t code;
  std::array<int, SUBS> cover;  // lit share of each 4x4 block as a LEVELS index
  bool pattern;                 // a dither (the shades), not a shape
};
// Lit shares the glyphs give a block: a shade lights 2, 4 or 6 of the 9 pixels the VGA draws
// across a cell (its ninth column stays background); the half blocks fill their blocks.
constexpr std::array<double, 5> LEVELS = {0, 2.0 / 9, 4.0 / 9, 6.0 / 9, 1};
const std::array<Glyph, 8> GLYPHS = {{
    {0xDB, {4, 4, 4, 4, 4, 4, 4, 4}, false},
    {0xDF, {4, 4, 4, 4, 0, 0, 0, 0}, false},
    {0xDC, {0, 0, 0, 0, 4, 4, 4, 4}, false},
    {0xDD, {4, 0, 4, 0, 4, 0, 4, 0}, false},
    {0xDE, {0, 4, 0, 4, 0, 4, 0, 4}, false},
    {0xB0, {1, 1, 1, 1, 1, 1, 1, 1}, true},
    {0xB1, {2, 2, 2, 2, 2, 2, 2, 2}, true},
    {0xB2, {3, 3, 3, 3, 3, 3, 3, 3}, true},
}};

// The 16 colours in linear light, and every mix of a foreground over a dark background at
// every level in CIELAB: the search looks them up instead of converting.
struct Palette {
  std::array<Vec, 16> linear;
  std::array<std::array<std::array<Vec, LEVELS.size()>, 8>, 16> mixed;
  Palette() {
    for (int i = 0; i < 16; ++i) {
      const auto& c = DEFAULT_TEXT_COLOURS_8BIT[static_cast<std::size_t>(i)];
      linear[static_cast<std::size_t>(i)] = {to_linear(c[0]), to_linear(c[1]), to_linear(c[2])};
    }
    for (std::size_t fg = 0; fg < 16; ++fg)
      for (std::size_t bg = 0; bg < 8; ++bg)
        for (std::size_t l = 0; l < LEVELS.size(); ++l)
          mixed[fg][bg][l] = lab(linear[fg] * LEVELS[l] + linear[bg] * (1 - LEVELS[l]));
  }
};
const Palette& palette() {
  static const Palette p;
  return p;
}

// The pairs of neighbouring blocks in a cell, across and down.
constexpr std::array<std::array<int, 2>, 10> STEPS = {
    {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {2, 4}, {4, 6}, {1, 3}, {3, 5}, {5, 7}}};

// What the eye sees of a dither of two colours: their step in lightness, and their step in
// hue (a shade of blue on black is a darker blue; red on green is a pattern that stays one).
double dither_contrast(Vec a, Vec b) {
  double dl = a.x - b.x;
  double chroma_a = std::hypot(a.y, a.z), chroma_b = std::hypot(b.y, b.z);
  double hue2 = std::max(0.0, (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z) -
                                  (chroma_a - chroma_b) * (chroma_a - chroma_b));
  return dl * dl + hue2;
}

struct Choice {
  const Glyph* glyph = &GLYPHS[0];
  int fg = 0, bg = 0;
  double error = std::numeric_limits<double>::max();
};

Choice best_cell(const std::array<Vec, SUBS>& target, const CellSearchOptions& options) {
  const Palette& pal = palette();
  std::array<Vec, STEPS.size()> target_steps;
  for (std::size_t i = 0; i < STEPS.size(); ++i)
    target_steps[i] = target[STEPS[i][1]] - target[STEPS[i][0]];
  Choice best;
  auto allowed = [&](int colour) { return (options.colours >> colour & 1) != 0; };
  for (const Glyph& g : GLYPHS) {
    for (int fg = 0; fg < 16; ++fg) {
      if (!allowed(fg)) continue;
      // A full block shows no background: try it once. A shape or shade in one colour on
      // itself is the full block again.
      for (int bg = 0; bg < (g.code == 0xDB ? 1 : 8); ++bg) {
        if (g.code != 0xDB && (fg == bg || !allowed(bg))) continue;
        const auto& mix = pal.mixed[static_cast<std::size_t>(fg)][static_cast<std::size_t>(bg)];
        std::array<Vec, SUBS> shown;
        double e = 0;
        for (int s = 0; s < SUBS; ++s) {
          shown[s] = mix[static_cast<std::size_t>(g.cover[s])];
          e += norm2(target[s] - shown[s]);
        }
        if (e >= best.error) continue;
        if (options.edges > 0 && !g.pattern && g.code != 0xDB) {
          double steps = 0;
          for (std::size_t i = 0; i < STEPS.size(); ++i)
            steps += norm2(target_steps[i] - (shown[STEPS[i][1]] - shown[STEPS[i][0]]));
          e += options.edges * steps;
        } else if (options.edges > 0) {
          // A solid or a shade shows no step: every step the picture has is missed.
          for (const Vec& step : target_steps) e += options.edges * norm2(step);
        }
        if (g.pattern) {
          double lit = LEVELS[static_cast<std::size_t>(g.cover[0])];
          e += options.texture * SUBS * lit * (1 - lit) *
               dither_contrast(mix[LEVELS.size() - 1], mix[0]);
        }
        if (e < best.error) best = {&g, fg, bg, e};
      }
    }
  }
  return best;
}

double lab_f_inverse(double f) {
  return f * f * f > 216.0 / 24389 ? f * f * f : (116 * f - 16) / (24389.0 / 27);
}
Vec linear_of_lab(Vec c) {
  double fy = (c.x + 16) / 116, fx = fy + c.y / 500, fz = fy - c.z / 200;
  double x = lab_f_inverse(fx) * 0.95047, y = lab_f_inverse(fy), z = lab_f_inverse(fz) * 1.08883;
  return {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
          0.0557 * x - 0.2040 * y + 1.0570 * z};
}

// Raises dark tones: the lightness L of each pixel becomes 100 (L/100)^(1 - lift), its chroma
// grows by that step to the power CHROMA_FOLLOWS, its hue stays. (Chroma grown as much as the
// lightness would turn every dim glow into a brown or purple wash.)
Vec lifted(Vec linear, double lift) {
  if (lift <= 0 || luminance(linear) <= 0) return linear;
  Vec c = lab(linear);
  if (c.x <= 0) return linear;
  double l = 100 * std::pow(c.x / 100, 1 - lift);
  double k = std::pow(l / c.x, CHROMA_FOLLOWS);
  Vec out = linear_of_lab({l, c.y * k, c.z * k});
  return {std::clamp(out.x, 0.0, 1.0), std::clamp(out.y, 0.0, 1.0), std::clamp(out.z, 0.0, 1.0)};
}
}  // namespace

std::vector<std::uint8_t> cells_from_picture(std::span<const std::uint8_t> rgb, int columns,
                                             int rows, const CellSearchOptions& options) {
  const int width = columns * CELL_W, height = rows * CELL_H;
  if (columns <= 0 || rows <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
    return {};
  std::array<double, 256> linear_of{};
  for (int v = 0; v < 256; ++v) linear_of[static_cast<std::size_t>(v)] = to_linear(v);
  // The picture at block resolution in linear light; error passed on from neighbours is
  // added here.
  const int bw = columns * SUB_X, bh = rows * SUB_Y;
  std::vector<Vec> blocks(static_cast<std::size_t>(bw) * bh);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      Vec& b = blocks[static_cast<std::size_t>(y / BLOCK_H) * bw + x / BLOCK_W];
      Vec c{linear_of[p[0]], linear_of[p[1]], linear_of[p[2]]};
      b = b + lifted(c, options.lift) * (1.0 / (BLOCK_W * BLOCK_H));
    }

  if (options.sharpen > 0) {
    std::vector<Vec> source = blocks;
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) {
        Vec around;
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= 0 && x + dx < bw && y + dy >= 0 && y + dy < bh) {
              around = around + source[static_cast<std::size_t>(y + dy) * bw + x + dx];
              ++n;
            }
        Vec& b = blocks[static_cast<std::size_t>(y) * bw + x];
        b = b + (b - around * (1.0 / n)) * options.sharpen;
        b = {std::max(0.0, b.x), std::max(0.0, b.y), std::max(0.0, b.z)};
      }
  }

  const Palette& pal = palette();
  std::vector<std::uint8_t> cells;
  cells.reserve(static_cast<std::size_t>(columns) * rows * 2);
  auto block = [&](int cx, int cy, int s) -> Vec& {
    return blocks[static_cast<std::size_t>(cy * SUB_Y + s / SUB_X) * bw + cx * SUB_X + s % SUB_X];
  };
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      std::array<Vec, SUBS> target;
      for (int s = 0; s < SUBS; ++s) target[s] = lab(block(cx, cy, s));
      Choice c = best_cell(target, options);
      const Glyph* g = c.glyph;
      // Carry the error of the cell's average on in linear light, Floyd-Steinberg style.
      Vec f = pal.linear[static_cast<std::size_t>(c.fg)];
      Vec b = pal.linear[static_cast<std::size_t>(c.bg)];
      Vec rest;
      for (int s = 0; s < SUBS; ++s) {
        double lit = LEVELS[static_cast<std::size_t>(g->cover[s])];
        rest = rest + (block(cx, cy, s) - (f * lit + b * (1 - lit))) * (1.0 / SUBS);
      }
      // A cell within a few steps of lightness of its target passes nothing on, so a flat tone
      // between two shades stays one shade instead of a noise of both.
      Vec shown_mean, target_mean;
      for (int s = 0; s < SUBS; ++s) {
        double lit = LEVELS[static_cast<std::size_t>(g->cover[s])];
        shown_mean = shown_mean + (f * lit + b * (1 - lit)) * (1.0 / SUBS);
        target_mean = target_mean + block(cx, cy, s) * (1.0 / SUBS);
      }
      double missed = std::abs(lightness_of(std::max(0.0, luminance(target_mean))) -
                               lightness_of(luminance(shown_mean)));
      rest =
          rest * (options.diffuse * std::max(0.0, 1 - DIFFUSE_DEAD_ZONE / std::max(missed, 1e-9)));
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

}  // namespace screenfx
