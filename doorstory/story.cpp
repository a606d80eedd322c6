// The story sequence; see story.h.
#include "doorstory/story.h"

#include <array>

#include "content/doorstory_story.h"
#include "doorstory/caller_view.h"
#include "doorstory/picture_source.h"
#include "doorstory/sweep_text.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/runtime/crt.h"

namespace doorstory {

namespace {

struct ShapeLines {
  std::uint8_t start, end;
};
// Indexed by the CursorShape values, so the rows must stay in the order of that enum.
constexpr std::array<ShapeLines, 4> CURSOR_SHAPES = {{{0, 7}, {6, 7}, {32, 0}, {4, 7}}};

constexpr std::uint16_t STEP_PAUSE_MS = 25;
constexpr std::uint16_t STORY_COLUMN = 1;
constexpr std::uint8_t MODE_TEXT = 0x03;
constexpr std::uint8_t MODE_320X200X256 = 0x13;
constexpr const char* PICTURE_FILE = "quernaxe.dat";
constexpr unsigned PICTURE_SHOWN_MS = 3000;

void set_video_mode(std::uint8_t mode) {
  Regs r;
  // Only AL carries the mode; AH stays 0, which selects the BIOS set-mode call.
  r.ax = mode;
  machine().int86(0x10, r);
}

// Story line n (from 1) onto row y.
void sweep_line(int n, std::uint16_t y) {
  // Story lines count from 1, the table from 0; at() throws for a number outside it, 0 included,
  // since the subtraction wraps.
  sweep_story_line(STORY_COLUMN, y, STEP_PAUSE_MS,
                   doorstory_story.at(static_cast<std::size_t>(n) - 1));
}

void sweep_lines(int first, std::initializer_list<std::uint16_t> rows) {
  int n = first;
  for (std::uint16_t y : rows) sweep_line(n++, y);
}

}  // namespace

void set_cursor_shape(std::uint8_t code) {
  if (code >= CURSOR_SHAPES.size()) return;
  Regs r;
  r.ax = 0x0100;
  r.set_ch(CURSOR_SHAPES[code].start);
  r.set_cl(CURSOR_SHAPES[code].end);
  machine().int86(0x10, r);
}

void doorstory_init() {
  picture_count = 0;
  picture_names = {};
  is_packed = false;
  packed_directory = {};
  check_packed_data();
}

void doorstory_main() {
  start_door_mode_if_asked();
  clear_page();
  set_cursor_shape(CURSOR_HIDDEN);
  sweep_lines(1, {2, 3});
  pause_story(1000);
  sweep_lines(3, {5, 6, 7, 8, 9});
  crt_goto_xy(1, 23);
  set_cursor_shape(CURSOR_UNDERLINE);

  // Must be set before load_picture, which draws nothing for a number above the count.
  picture_count = 1;
  set_picture_name(1, PICTURE_FILE);
  // The mode set has to precede the load: it clears the screen and loads the default palette,
  // which would wipe out the picture.
  set_video_mode(MODE_320X200X256);
  load_picture(1, MODE13_SCREEN, true);
  show_picture_to_caller();
  pause_story(PICTURE_SHOWN_MS);
  set_video_mode(MODE_TEXT);
  text_mode_back_for_caller();
  clear_page();
  // The return to text mode gave the cursor its default shape back, so it is hidden again.
  set_cursor_shape(CURSOR_HIDDEN);

  sweep_line(8, 2);
  pause_story(500);
  sweep_lines(9, {3, 4, 5, 6});
  pause_story(1000);
  sweep_line(13, 8);
  pause_story(2000);
  sweep_lines(14, {10, 11, 12});
  pause_story(2000);
  sweep_lines(17, {14, 15, 16});
  pause_story(2000);
  sweep_line(20, 19);
  sweep_line(20, 19);  // the highlight runs over the last line a second time

  clear_page();
  sweep_lines(21, {2, 3, 5, 8, 9});
  set_cursor_shape(CURSOR_UNDERLINE);
}

}  // namespace doorstory
