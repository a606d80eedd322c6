// Colour depth and nearest colours for the terminal front-end; see terminal_colours.h.
#include "host/terminal_colours.h"

#include <array>
#include <limits>

namespace {

// The BIOS's text colours in 8-bit components, in the attribute's order.
constexpr std::array<Rgb, 16> VGA_TEXT_COLOURS = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};
// ANSI numbers its eight colours red = 1, green = 2, blue = 4; the VGA blue = 1, red = 4.
constexpr std::array<int, 8> ANSI_OF_VGA = {0, 4, 2, 6, 1, 5, 3, 7};
// The levels of each component in xterm's colour cube, and its grey ramp: 8, 18, ... 238.
constexpr std::array<int, 6> CUBE_LEVELS = {0, 95, 135, 175, 215, 255};
constexpr int CUBE_FIRST = 16, GREY_FIRST = 232, GREYS = 24;

int distance(Rgb a, int r, int g, int b) {
  const int dr = a.r - r, dg = a.g - g, db = a.b - b;
  return dr * dr + dg * dg + db * db;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

TerminalColours terminal_colours_from(std::string_view colorterm, std::string_view term) {
  if (colorterm == "truecolor" || colorterm == "24bit" || contains(term, "direct"))
    return TerminalColours::truecolor;
  if (contains(term, "256color")) return TerminalColours::palette256;
  return TerminalColours::ansi16;
}

int nearest_xterm_256(Rgb c) {
  int best = CUBE_FIRST, best_distance = std::numeric_limits<int>::max();
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        if (int d = distance(c, CUBE_LEVELS[r], CUBE_LEVELS[g], CUBE_LEVELS[b]);
            d < best_distance) {
          best_distance = d;
          best = CUBE_FIRST + 36 * r + 6 * g + b;
        }
  for (int i = 0; i < GREYS; ++i) {
    const int level = 8 + 10 * i;
    if (int d = distance(c, level, level, level); d < best_distance) {
      best_distance = d;
      best = GREY_FIRST + i;
    }
  }
  return best;
}

int nearest_vga_16(Rgb c) {
  int best = 0, best_distance = std::numeric_limits<int>::max();
  for (int i = 0; i < 16; ++i) {
    const Rgb& v = VGA_TEXT_COLOURS[static_cast<std::size_t>(i)];
    if (int d = distance(c, v.r, v.g, v.b); d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

std::string sgr_colours(Rgb foreground, Rgb background, TerminalColours colours) {
  auto rgb = [](Rgb c) {
    return std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b);
  };
  switch (colours) {
    case TerminalColours::palette256:
      return "\x1b[38;5;" + std::to_string(nearest_xterm_256(foreground)) + ";48;5;" +
             std::to_string(nearest_xterm_256(background)) + "m";
    case TerminalColours::ansi16: {
      // The bright eight are the aixterm codes (90-97, 100-107), which the Linux console
      // also takes; bold would change the letters' weight in most terminals.
      const int fg = nearest_vga_16(foreground), bg = nearest_vga_16(background);
      const int fg_code = (fg < 8 ? 30 : 90) + ANSI_OF_VGA[static_cast<std::size_t>(fg % 8)];
      const int bg_code = (bg < 8 ? 40 : 100) + ANSI_OF_VGA[static_cast<std::size_t>(bg % 8)];
      return "\x1b[" + std::to_string(fg_code) + ";" + std::to_string(bg_code) + "m";
    }
    case TerminalColours::automatic:
    case TerminalColours::truecolor:
      break;
  }
  return "\x1b[38;2;" + rgb(foreground) + ";48;2;" + rgb(background) + "m";
}
