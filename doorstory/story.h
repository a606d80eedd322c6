// doorstory's main sequence: three pages of story, each line swept on with the colour
// highlight, and the picture shown in mode 13h between the first page and the second. It
// reads no key and always runs the same way to its end. Started with a door command line it
// tells the same story to a caller as well.
#pragma once

#include <cstdint>

#include "doorstory/sweep_text.h"

namespace doorstory {

// Cursor shapes through the video BIOS (start and end scan line).
enum CursorShape : std::uint8_t {
  CURSOR_BLOCK = 0,      // 0-7
  CURSOR_UNDERLINE = 1,  // 6-7
  CURSOR_HIDDEN = 2,     // 32-0: bit 5 of the start line hides it
  CURSOR_LOWER_HALF = 3  // 4-7
};
void set_cursor_shape(std::uint8_t code);

// Light blue, dark grey, light red, yellow, white, white: a line lights up white-hot in the
// middle of the highlight and settles in light blue.
constexpr SweepColours STORY_COLOURS = {9, 8, 12, 14, 15, 15};

// The unit's start: the picture state cleared and the packed data looked for.
void doorstory_init();
void doorstory_main();

}  // namespace doorstory
