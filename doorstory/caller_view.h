// doorstory told to a caller: started with the door start routine's command line, the story
// goes to the local screen and over the link at once. ANSI and AVATAR callers get the sweep
// itself (the door library turns every colour change into the shortest sequence their
// terminal takes) and, while the local screen shows the picture, the picture drawn in block
// and shade cells; a plain caller gets each line as plain text once it is written, and a line that
// says what the picture shows. Without a command line none of this runs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace doorstory {

void start_door_mode_if_asked();  // the start routine, when DOS handed a command line
bool telling_a_caller();          // door mode is on

// What the story does between lines, for both screens when a caller is there.
void clear_page();
void pause_story(unsigned ms);
// Sweeps a story line; a plain caller gets the finished line as text instead of the sweep.
void sweep_story_line(std::uint16_t x, std::uint16_t y, std::uint16_t pause_ms,
                      std::span<const std::uint8_t> text);
// While the local screen shows the picture: the caller's view of it.
void show_picture_to_caller();
// Back in text mode: the status bar, which the mode set wiped, drawn again.
void text_mode_back_for_caller();

// The picture as 80 x `rows` text cells for a 16-colour terminal, through the converter the
// release's text art is made with (screenfx/cell_search.h), its dark tones lifted so a night
// scene reads: character and attribute (background 0-7) per cell, row after row. `pixels`
// are 320x200 DAC indices, `dac` the 768 6-bit components.
struct CallerCell {
  std::uint8_t character, attribute;
};
void picture_in_cells(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> dac,
                      int rows, std::span<CallerCell> out);
// What a caller is shown of the picture on the screen, 80 x 23 cells: for the release's own
// picture the view painted for cells beside it (content/doorstory/caller.ans: its wheel's
// one-pixel lines and its fine dither do not survive 4x9 picture pixels a cell), for any
// other the picture through picture_in_cells.
void caller_view_of(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> dac,
                    std::span<CallerCell> out);

}  // namespace doorstory
