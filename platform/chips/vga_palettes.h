// The palettes the video BIOS loads on a mode set, computed from the rules the hardware was
// designed by rather than stored: the EGA's 6-bit rgbRGB colours for text mode and the
// 256-colour mode-13h palette (16 EGA colours, a grey ramp, nine 24-step hue wheels).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using DacPalette = std::array<std::uint8_t, 768>;  // 256 x (red, green, blue), 6 bits each

// Text colours 0-15 as the BIOS programs the attribute controller in mode 03h: the CGA colours
// on the EGA's 64, with brown (colour 6) on entry 20 and the bright colours on 56-63.
constexpr std::array<std::uint8_t, 16> TEXT_ATTRIBUTE_PALETTE = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                 56, 57, 58, 59, 60, 61, 62, 63};

// Grey levels of DAC entries 16-31 in mode 13h (not a linear ramp: brighter steps widen).
constexpr std::array<std::uint8_t, 16> MODE13_GREY_LEVELS = {0,  5,  8,  11, 14, 17, 20, 24,
                                                             28, 32, 36, 40, 45, 50, 56, 63};

// One EGA colour: bits 0-2 are blue, green, red at two thirds, bits 3-5 the same at one third.
constexpr std::uint8_t ega_component(std::uint8_t colour, int channel_bit) {
  int primary = (colour >> channel_bit) & 1;
  int secondary = (colour >> (channel_bit + 3)) & 1;
  return static_cast<std::uint8_t>(42 * primary + 21 * secondary);
}

// DAC 0-63 in text mode: every EGA colour; entries 64-255 stay black.
constexpr DacPalette text_mode_palette() {
  DacPalette p{};
  for (int i = 0; i < 64; ++i) {
    auto c = static_cast<std::uint8_t>(i);
    p[3 * i + 0] = ega_component(c, 2);
    p[3 * i + 1] = ega_component(c, 1);
    p[3 * i + 2] = ega_component(c, 0);
  }
  return p;
}

// A hue wheel walks blue, magenta, red, yellow, green, cyan in 24 steps; each channel rises
// over 4 steps, holds for 8, falls over 4 and rests for 8, the channels a third apart.
constexpr int hue_wheel_level(int step) {  // 0 (low) .. 4 (high)
  int d = ((step % 24) + 24) % 24;
  if (d <= 4) return d;
  if (d <= 12) return 4;
  if (d <= 16) return 16 - d;
  return 0;
}

// The five levels between low and high, rounded to nearest with halves going down.
constexpr std::uint8_t hue_level_value(int low, int high, int level) {
  int scaled = 4 * low + (high - low) * level;  // four times the exact value
  return static_cast<std::uint8_t>((scaled + 1) / 4);
}

// Intensities and saturations of the nine wheels at DAC 32-247: for each intensity the
// wheel at full saturation, then with the low level at one half and at five sevenths.
constexpr std::array<std::uint8_t, 3> MODE13_WHEEL_INTENSITIES = {63, 28, 16};

constexpr int round_half_down(int numerator, int denominator) {
  return (2 * numerator + denominator - 1) / (2 * denominator);
}

constexpr DacPalette mode13_palette() {
  DacPalette p{};
  DacPalette ega = text_mode_palette();
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p[3 * i + c] = ega[3 * TEXT_ATTRIBUTE_PALETTE[i] + c];
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p[3 * (16 + i) + c] = MODE13_GREY_LEVELS[i];
  int entry = 32;
  for (int high : MODE13_WHEEL_INTENSITIES) {
    const int lows[3] = {0, round_half_down(high, 2), round_half_down(5 * high, 7)};
    for (int low : lows) {
      for (int step = 0; step < 24; ++step, ++entry) {
        p[3 * entry + 0] = hue_level_value(low, high, hue_wheel_level(step));       // red
        p[3 * entry + 1] = hue_level_value(low, high, hue_wheel_level(step - 8));   // green
        p[3 * entry + 2] = hue_level_value(low, high, hue_wheel_level(step - 16));  // blue
      }
    }
  }
  return p;  // 248-255 stay black
}

constexpr DacPalette TEXT_MODE_PALETTE = text_mode_palette();
constexpr DacPalette MODE13_PALETTE = mode13_palette();

// The 16 text colours as the default text-mode palette shows them, with 6-bit components
// (colour 6 is DAC entry 20's brown), and the same scaled to 8 bits as a monitor shows them.
using TextColours = std::array<std::array<int, 3>, 16>;
constexpr TextColours default_text_colours(int full_scale) {
  TextColours c{};
  for (std::size_t i = 0; i < c.size(); ++i)
    for (std::size_t k = 0; k < 3; ++k)
      c[i][k] = TEXT_MODE_PALETTE[TEXT_ATTRIBUTE_PALETTE[i] * 3u + k] * full_scale / 63;
  return c;
}
constexpr TextColours DEFAULT_TEXT_COLOURS_6BIT = default_text_colours(63);
constexpr TextColours DEFAULT_TEXT_COLOURS_8BIT = default_text_colours(255);
static_assert(DEFAULT_TEXT_COLOURS_8BIT[6] == std::array<int, 3>{170, 85, 0});
static_assert(DEFAULT_TEXT_COLOURS_8BIT[9] == std::array<int, 3>{85, 85, 255});
