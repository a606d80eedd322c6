// doorstory for a caller; see caller_view.h.
#include "doorstory/caller_view.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "content/doorstory_caller_picture.h"
#include "content/doorstory_picture_hash.h"
#include "door/clear_screen.h"
#include "door/comm.h"
#include "door/door_start.h"
#include "door/door_state.h"
#include "door/door_time.h"
#include "door/key_wait.h"
#include "door/status_bar.h"
#include "door/terminal.h"
#include "doorstory/story.h"
#include "doorstory/story_pace.h"
#include "doorstory/sweep_text.h"
#include "platform/machine.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"
#include "screenfx/cell_search.h"
#include "screenfx/screenfx.h"

namespace doorstory {

namespace {

constexpr int PICTURE_COLUMNS = 80;
constexpr int PICTURE_ROWS_FOR_CALLER = 23;  // the rows a caller's screen keeps clear of the bar
// A night picture on a 16-colour terminal: its dark tones raised (hue kept) so that the sky,
// the hills and the water show as blue and grey shading instead of black, and its edges
// pushed so the mill's outline survives 4x9 picture pixels a cell.
// No greens, magenta or pink: the picture has none, and the converter would take them for
// the blue-grey of moonlit stone or the lamp's light on blue water.
constexpr std::uint16_t NIGHT_COLOURS = 0xFFFF & ~(1 << 2 | 1 << 5 | 1 << 10 | 1 << 13);
constexpr screenfx::CellSearchOptions CALLER_CONVERSION = {.diffuse = 0.3,
                                                           .texture = 0.1,
                                                           .edges = 1.0,
                                                           .lift = 0.3,
                                                           .sharpen = 0.6,
                                                           .colours = NIGHT_COLOURS};
// One line that never wraps on an 80-column terminal (its last column would).
constexpr const char* PICTURE_IN_WORDS =
    "[ Harrow Beck by night: the mill across the water, one window lit, the moon ]";

// FNV-1a, 32 bits, over the picture's pixels and then its DAC components, as the build's
// picture_hash.py names the release's own picture.
std::uint32_t picture_hash(std::span<const std::uint8_t> pixels,
                           std::span<const std::uint8_t> dac) {
  std::uint32_t h = 0x811C9DC5;
  for (auto part : {pixels, dac})
    for (std::uint8_t b : part) h = (h ^ b) * 0x01000193;
  return h;
}

bool plain_caller() {
  return door::state.door_active && !door::state.remote_off && !door::state.local_mode &&
         !door::state.ansi && !door::state.avatar;
}

// Where the plain caller's cursor is: the library's plain moves only go down and right, so
// the story keeps the caller's row itself while the local screen is swept alone. A line
// swept again where it stands (the last of page two) is not sent a second time.
int plain_caller_row = 1;
bool plain_row_written = false;

}  // namespace

void start_door_mode_if_asked() {
  std::string line = door::door_command_line();
  if (line.find_first_not_of(' ') == std::string::npos) return;
  door::door_start(line);
  story_pace_start();
  plain_caller_row = 1;
  plain_row_written = false;
}

bool telling_a_caller() {
  return door::state.door_active;
}

void clear_page() {
  if (telling_a_caller()) {
    door::door_clear_screen();
    plain_caller_row = 1;
    plain_row_written = false;
  } else {
    crt_clear_screen();
  }
}

void pause_story(unsigned ms) {
  // With a caller on the line the wait keeps watching carrier, time and sysop keys, and ends
  // on the story's schedule: what the picture took to reach the caller is part of its pause.
  if (telling_a_caller())
    door::door_delay(static_cast<std::uint16_t>(story_pace_ms_until(story_pace_next(ms))));
  else
    crt_delay(ms);
}

void sweep_story_line(std::uint16_t x, std::uint16_t y, std::uint16_t pause_ms,
                      std::span<const std::uint8_t> text) {
  if (!plain_caller()) {
    sweep_text(x, y, pause_ms, text, STORY_COLOURS);
    return;
  }
  door::state.remote_off = true;
  sweep_text(x, y, pause_ms, text, STORY_COLOURS);
  door::state.remote_off = false;
  if (y == plain_caller_row && plain_row_written) return;
  std::string line;
  for (int r = plain_caller_row; r < y; ++r) line += "\r\n";
  std::size_t length = text.empty() ? 0 : std::min<std::size_t>(text[0], text.size() - 1);
  std::string_view body(reinterpret_cast<const char*>(text.data() + 1), length);
  std::size_t end = body.find_last_not_of(' ');
  line += std::string(x, ' ');  // the sweep puts character k at column x + k
  line.append(body.substr(0, end == std::string_view::npos ? 0 : end + 1));
  door::fossil_send_string(line);
  plain_caller_row = y;
  plain_row_written = true;
}

void picture_in_cells(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> dac,
                      int rows, std::span<CallerCell> out) {
  // The picture stretched onto the converter's 8x16 pixels a cell, each taking the picture's
  // pixel under its centre; the converter then judges the cell in blocks of 4x4 of them.
  const int width = PICTURE_COLUMNS * screenfx::CELL_PIXELS_WIDE;
  const int height = rows * screenfx::CELL_PIXELS_HIGH;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    int sy = (2 * y + 1) * 200 / (2 * height);
    for (int x = 0; x < width; ++x) {
      int sx = (2 * x + 1) * 320 / (2 * width);
      std::size_t index = pixels[static_cast<std::size_t>(sy * 320 + sx)];
      for (int c = 0; c < 3; ++c) {
        int v = dac[3 * index + static_cast<std::size_t>(c)] & 63;
        rgb[(static_cast<std::size_t>(y) * width + x) * 3 + static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>(v << 2 | v >> 4);
      }
    }
  }
  std::vector<std::uint8_t> cells =
      screenfx::cells_from_picture(rgb, PICTURE_COLUMNS, rows, CALLER_CONVERSION);
  for (std::size_t i = 0; i < out.size() && 2 * i + 1 < cells.size(); ++i)
    out[i] = {cells[2 * i], cells[2 * i + 1]};
}

void caller_view_of(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> dac,
                    std::span<CallerCell> out) {
  static_assert(doorstory_caller_picture_columns == PICTURE_COLUMNS &&
                doorstory_caller_picture_rows == PICTURE_ROWS_FOR_CALLER);
  if (picture_hash(pixels, dac) != doorstory_picture_hash) {
    picture_in_cells(pixels, dac, PICTURE_ROWS_FOR_CALLER, out);
    return;
  }
  const auto& art = doorstory_caller_picture;
  for (std::size_t i = 0; i < out.size() && 2 * i + 1 < art.size(); ++i)
    out[i] = {art[2 * i], art[2 * i + 1]};
}

void show_picture_to_caller() {
  if (!telling_a_caller() || door::state.local_mode || door::state.remote_off) return;
  if (plain_caller()) {
    door::fossil_send_string("\r\n\r\n" + std::string(PICTURE_IN_WORDS) + "\r\n");
    plain_caller_row += 3;
    plain_row_written = false;
    return;
  }
  Machine& m = machine();
  std::span<const std::uint8_t> pixels(m.host_ptr(0xA0000), 64000);
  // The colours as the program reads them back from the DAC.
  std::array<std::uint8_t, 768> dac{};
  for (int i = 0; i < screenfx::PALETTE_COLOURS; ++i)
    screenfx::get_dac(static_cast<std::uint8_t>(i), dac[3 * i], dac[3 * i + 1], dac[3 * i + 2]);
  std::vector<CallerCell> cells(PICTURE_COLUMNS * PICTURE_ROWS_FOR_CALLER);
  caller_view_of(pixels, dac, cells);
  // The local screen is in mode 13h and shows none of this; the caller's is cleared first.
  door::door_clear_screen();
  for (int row = 0; row < PICTURE_ROWS_FOR_CALLER; ++row) {
    door::door_goto_xy(1, row + 1);
    for (int column = 0; column < PICTURE_COLUMNS; ++column) {
      const CallerCell& c = cells[static_cast<std::size_t>(row * PICTURE_COLUMNS + column)];
      door::door_text_colour(c.attribute & 0x0F);
      door::door_text_background(c.attribute >> 4);
      char ch = static_cast<char>(c.character);
      output_channel(std::string_view(&ch, 1));
    }
  }
}

void text_mode_back_for_caller() {
  if (telling_a_caller() && door::exitinfo.status_page < door::STATUS_OFF)
    door::status_bar_show(static_cast<std::uint8_t>(door::exitinfo.status_page + 10));
}

}  // namespace doorstory
