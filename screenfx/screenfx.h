// The screen-effects unit shared by the programs: the vertical retrace as the timing base of
// the screen show, single DAC colours, a saved copy of the whole palette, fades of the whole
// palette to black and back, and the 80x25 colour text mode. Everything goes through the VGA
// ports (3C7h-3C9h, 3DAh) and the video BIOS.
#pragma once

#include <array>
#include <cstdint>

namespace screenfx {

constexpr int PALETTE_COLOURS = 256;
constexpr int FADE_STEPS = 64;  // one more than the largest 6-bit component

// 256 colours of three components (red, green, blue), each 0 to 63 as the DAC holds them.
using SavedPalette = std::array<std::uint8_t, 3 * PALETTE_COLOURS>;
extern SavedPalette saved_palette;

void screenfx_init();  // clears the saved palette

void wait_retrace();  // returns as the next vertical retrace begins
void get_dac(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
void set_dac(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void save_palette();
void restore_palette();
// 64 steps, each after extra + 1 retraces: colours first..255 one unit darker per component.
void fade_out(std::uint8_t extra, std::uint8_t first);
// 64 steps, each after extra + 1 retraces: every colour one unit nearer the saved palette,
// rising only, never past it.
void fade_in(std::uint8_t extra);
void set_text_mode();  // video mode 03h through interrupt 10h

}  // namespace screenfx
