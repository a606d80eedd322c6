// The intro's screen show: a title screen, a scene in which the credits window slides in
// over the backdrop under a fixed banner, the same scene with the greetings window, and a
// closing screen that stays. Every step counts vertical retraces; screen changes hide behind
// palette fades.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace intro::show {

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr std::size_t SCREEN_BYTES = SCREEN_COLUMNS * SCREEN_ROWS * 2;

// 80x25 cells laid out as screen memory: row r, column c at byte (r * 80 + c) * 2.
using FrameBuffer = std::array<std::uint8_t, SCREEN_BYTES>;

// A stored screen image: its size in cells and its cells, row after row.
struct TextImage {
  int columns;
  int rows;
  std::span<const std::uint8_t> cells;
};

enum class ShowImage { window_b, window_c, title, backdrop, window_a, closing };
TextImage show_image(ShowImage which);

// Column x, row y (from 0) of the window's top-left cell. A window that would not fit whole
// is not drawn at all.
void draw_window(int x, int y, int w, int h, std::span<const std::uint8_t> cells,
                 FrameBuffer& frame);
// Backdrop, the moving window at its column on row 1, and window A over both at column 52.
void compose_scene(const TextImage& moving, int column, FrameBuffer& frame);
void show_frame(const FrameBuffer& frame);  // after the next retrace begins
void run_screen_show();

}  // namespace intro::show
