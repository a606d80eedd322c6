// The screen show; see show.h. Frames are composed off screen and copied in one piece right
// after a retrace begins, so the display never shows half a frame.
#include "intro/show.h"

#include <algorithm>
#include <cstring>

#include "content/intro_backdrop.h"
#include "content/intro_closing.h"
#include "content/intro_title.h"
#include "content/intro_window_a.h"
#include "content/intro_window_b.h"
#include "content/intro_window_c.h"
#include "platform/machine.h"
#include "screenfx/screenfx.h"

namespace intro::show {

namespace {

constexpr int MOVING_WINDOW_ROW = 1;
constexpr int WINDOW_A_COLUMN = 52;
constexpr int WINDOW_A_ROW = 2;
// At column 30 the 23 columns of window B cover 30 to 52, so the two windows share column 52,
// where window A is drawn last and stays on top.
constexpr int SLIDE_LAST_COLUMN = 30;  // window B's right edge then meets window A
constexpr int WINDOW_C_COLUMN = 35;
// Holds, in retraces (about 70 a second).
constexpr int TITLE_HOLD = 420;
constexpr int SCENE_HOLD = 70;
constexpr int SLID_HOLD = 23;
constexpr int LAST_SCENE_HOLD = 20;

FrameBuffer frame_buffer;

std::uint8_t* screen_memory() {
  return machine().host_ptr(FarPtr{0, TEXT_SEGMENT});
}

void clear_screen() {
  std::uint8_t* screen = screen_memory();
  for (std::size_t i = 0; i < SCREEN_BYTES; i += 2) {
    screen[i] = ' ';
    screen[i + 1] = 0x07;
  }
}

// Copies from the top left cell. Cells shorter than the screen leave the rest as it was, and
// longer ones are cut at its end.
void copy_to_screen(std::span<const std::uint8_t> cells) {
  std::memcpy(screen_memory(), cells.data(), std::min(cells.size(), SCREEN_BYTES));
}

void hold(int retraces) {
  for (int i = 0; i < retraces; ++i) screenfx::wait_retrace();
}

}  // namespace

// The sizes must match the cell data, two bytes to a cell: draw_window draws nothing when the data
// is too short for them.
TextImage show_image(ShowImage which) {
  switch (which) {
    case ShowImage::window_b:
      return {23, 21, intro_window_b};
    case ShowImage::window_c:
      return {25, 21, intro_window_c};
    case ShowImage::title:
      return {80, 25, intro_title};
    case ShowImage::backdrop:
      return {80, 23, intro_backdrop};
    case ShowImage::window_a:
      return {12, 19, intro_window_a};
    case ShowImage::closing:
      return {80, 25, intro_closing};
  }
  // Reached only for a value outside the enumeration; the empty image then draws nothing.
  return {0, 0, {}};
}

void draw_window(int x, int y, int w, int h, std::span<const std::uint8_t> cells,
                 FrameBuffer& frame) {
  // A window that would cross an edge is skipped whole, not clipped. Subtracting w on the right
  // keeps the sum x + w from overflowing.
  if (x < 0 || y < 0 || x > SCREEN_COLUMNS - w || y > SCREEN_ROWS - h) return;
  if (cells.size() < static_cast<std::size_t>(w * h * 2)) return;
  for (int row = 0; row < h; ++row) {
    // Window rows are packed w cells apart but land a full screen row apart in the frame.
    std::memcpy(&frame[((y + row) * SCREEN_COLUMNS + x) * 2], &cells[row * w * 2], w * 2);
  }
}

// Builds the frame anew from back to front, so a moved window leaves no trail and window A covers
// whatever passes under it.
void compose_scene(const TextImage& moving, int column, FrameBuffer& frame) {
  // The backdrop has only 23 rows; the rows below it stay zero.
  frame.fill(0);
  TextImage backdrop = show_image(ShowImage::backdrop);
  std::memcpy(frame.data(), backdrop.cells.data(), std::min(backdrop.cells.size(), frame.size()));
  draw_window(column, MOVING_WINDOW_ROW, moving.columns, moving.rows, moving.cells, frame);
  TextImage a = show_image(ShowImage::window_a);
  draw_window(WINDOW_A_COLUMN, WINDOW_A_ROW, a.columns, a.rows, a.cells, frame);
}

void show_frame(const FrameBuffer& frame) {
  // The wait also paces the slide: one column for each retrace.
  screenfx::wait_retrace();
  copy_to_screen(frame);
}

void run_screen_show() {
  // Must come before the first fade, so that restore_palette has the original colours to return
  // to.
  screenfx::save_palette();

  screenfx::fade_out(0, 0);
  clear_screen();
  copy_to_screen(show_image(ShowImage::title).cells);
  screenfx::fade_in(0);
  hold(TITLE_HOLD);

  screenfx::fade_out(0, 0);
  // Blanked before the palette comes back, so the title does not flash up again.
  clear_screen();
  screenfx::restore_palette();
  screenfx::fade_out(0, 0);
  clear_screen();

  const TextImage window_b = show_image(ShowImage::window_b);
  compose_scene(window_b, 0, frame_buffer);
  show_frame(frame_buffer);
  screenfx::fade_in(0);
  hold(SCENE_HOLD);

  // Both ends count: 31 frames, the first repeating the scene already held.
  for (int k = 0; k <= SLIDE_LAST_COLUMN; ++k) {
    compose_scene(window_b, k, frame_buffer);
    show_frame(frame_buffer);
  }
  hold(SLID_HOLD);

  compose_scene(show_image(ShowImage::window_c), WINDOW_C_COLUMN, frame_buffer);
  show_frame(frame_buffer);
  hold(LAST_SCENE_HOLD);

  screenfx::fade_out(0, 0);
  // No clearing is needed here, as the 80 by 25 image replaces the whole scene.
  copy_to_screen(show_image(ShowImage::closing).cells);
  screenfx::fade_in(0);
}

}  // namespace intro::show
