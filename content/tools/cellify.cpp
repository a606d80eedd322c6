// cellify: turns a painted picture into text-mode cells the way an ANSI artist shades: full,
// half and shade blocks in the 16 VGA colours over the 8 background colours that stay steady
// while the VGA's blink is on.
//
// Each cell is judged at the size its strokes read at a normal viewing distance: eight
// blocks of 4x4 pixels (two across, four down), where a shade glyph counts as its share of
// lit pixels. A small term for the dither's own texture keeps flat areas flat, and a part of
// every cell's error is carried to the cells right and below it, so gradients turn into
// mixed shading instead of bands.
//
// chafa does this kind of search too, but its 16-colour palette is the xterm one (VGA blue
// 0,0,170 comes back as its bright blue) and it cannot be given the VGA's.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr std::string_view USAGE =
    "usage: cellify --columns N --rows M [--diffuse F] [--texture F] IN.ppm OUT.bin\n"
    "Converts a binary PPM of N*8 x M*16 pixels into N x M character/attribute cells\n"
    "(code page 437 blocks and shades, background colours 0-7). --diffuse (default 0.5) is\n"
    "the share of each cell's error passed on to its neighbours, --texture (default 0.25)\n"
    "how much a shade's dither pattern counts against it.\n";

constexpr int CELL_W = 8, CELL_H = 16;
constexpr int SUB_X = 2, SUB_Y = 4, SUBS = SUB_X * SUB_Y;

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

constexpr std::array<std::array<int, 3>, 16> VGA = {{{0, 0, 0},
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

int fail(const std::string& message) {
  std::fprintf(stderr, "cellify: %s\n", message.c_str());
  return 1;
}

// A binary PPM with maxval 255 and no comments, as our painter writes it.
bool read_ppm(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb,
              std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot open " + path, false;
  std::string magic;
  int maxval = 0;
  in >> magic >> width >> height >> maxval;
  if (!in || magic != "P6" || maxval != 255 || width <= 0 || height <= 0 || width > 8192 ||
      height > 8192)
    return error = path + " is not a binary PPM of at most 8192x8192 with maxval 255", false;
  in.get();
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (in.gcount() != static_cast<std::streamsize>(rgb.size()))
    return error = path + " ends before its pixels do", false;
  return true;
}

bool parse_number(const char* text, double low, double high, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= low && out <= high;
}

struct Choice {
  std::uint8_t code = 0xDB;
  int fg = 0, bg = 0;
  double error = std::numeric_limits<double>::max();
};

Choice best_cell(const std::array<Rgb, SUBS>& target, double texture) {
  Choice best;
  for (const Glyph& g : GLYPHS) {
    for (int fg = 0; fg < 16; ++fg) {
      // A full block shows no background: try it once.
      for (int bg = 0; bg < (g.code == 0xDB ? 1 : 8); ++bg) {
        Rgb f{double(VGA[fg][0]), double(VGA[fg][1]), double(VGA[fg][2])};
        Rgb b{double(VGA[bg][0]), double(VGA[bg][1]), double(VGA[bg][2])};
        double e = 0;
        for (int s = 0; s < SUBS; ++s)
          e += distance2(target[s], f * g.cover[s] + b * (1 - g.cover[s]));
        if (g.dither > 0) e += texture * SUBS * g.dither * (1 - g.dither) * distance2(f, b);
        if (e < best.error) best = {g.code, fg, bg, e};
      }
    }
  }
  return best;
}
}  // namespace

int main(int argc, char** argv) {
  int columns = 0, rows = 0;
  double diffuse = 0.5, texture = 0.25;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    double number = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE.data(), stdout);
      return 0;
    } else if (a == "--columns" || a == "--rows") {
      if (v == nullptr || !parse_number(v, 1, 1000, number))
        return fail(std::string(a) + " needs a number from 1 to 1000");
      (a == "--columns" ? columns : rows) = static_cast<int>(number);
      ++i;
    } else if (a == "--diffuse" || a == "--texture") {
      if (v == nullptr || !parse_number(v, 0, 4, number))
        return fail(std::string(a) + " needs a number from 0 to 4");
      (a == "--diffuse" ? diffuse : texture) = number;
      ++i;
    } else if (a.starts_with("--")) {
      return fail("unknown option " + std::string(a) + "\n" + std::string(USAGE));
    } else {
      files.emplace_back(a);
    }
  }
  if (files.size() != 2 || columns == 0 || rows == 0)
    return fail("missing arguments\n" + std::string(USAGE));

  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::string error;
  if (!read_ppm(files[0], width, height, rgb, error)) return fail(error);
  if (width != columns * CELL_W || height != rows * CELL_H)
    return fail(files[0] + " is " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels, expected " + std::to_string(columns * CELL_W) + "x" +
                std::to_string(rows * CELL_H));

  // The picture at block resolution; error passed on from neighbours is added here.
  const int bw = columns * SUB_X, bh = rows * SUB_Y;
  std::vector<Rgb> blocks(static_cast<std::size_t>(bw) * bh);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      Rgb& b = blocks[static_cast<std::size_t>(y / 4) * bw + x / 4];
      b = b + Rgb{double(p[0]), double(p[1]), double(p[2])} * (1.0 / 16);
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
      const Glyph* g = nullptr;
      for (const Glyph& candidate : GLYPHS)
        if (candidate.code == c.code) g = &candidate;
      // Carry the error of the cell's average on, Floyd-Steinberg style, block by block.
      Rgb f{double(VGA[c.fg][0]), double(VGA[c.fg][1]), double(VGA[c.fg][2])};
      Rgb b{double(VGA[c.bg][0]), double(VGA[c.bg][1]), double(VGA[c.bg][2])};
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

      std::uint8_t code = c.code;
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

  std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot create " + files[1]);
  out.write(reinterpret_cast<const char*>(cells.data()),
            static_cast<std::streamsize>(cells.size()));
  if (!out.flush()) return fail("cannot write " + files[1]);
  return 0;
}
