// doorstory for a caller; see caller_view.h.
#include "doorstory/caller_view.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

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
#include "platform/chips/vga_palettes.h"
#include "platform/machine.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"
#include "screenfx/screenfx.h"

namespace doorstory {

namespace {

constexpr int PICTURE_COLUMNS = 80;
constexpr int PICTURE_ROWS_FOR_CALLER = 23;  // the rows a caller's screen keeps clear of the bar
constexpr std::uint8_t UPPER_HALF = 0xDF, LOWER_HALF = 0xDC;
constexpr const char* PICTURE_IN_WORDS =
    "[ Harrow Beck by night: the mill across the water, one window lit, the moon on the beck ]";

constexpr const TextColours& TEXT_COLOURS = DEFAULT_TEXT_COLOURS_6BIT;

bool plain_caller() {
  return door::state.door_active && !door::state.remote_off && !door::state.local_mode &&
         !door::state.ansi && !door::state.avatar;
}

int distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  // weighted as the eye weighs them
  return 3 * dr * dr + 6 * dg * dg + db * db;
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

void picture_in_half_blocks(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> dac,
                            int rows, std::span<HalfBlockCell> out) {
  const int halves = 2 * rows;
  // Each half of a cell averages a box of the picture: 4 pixels wide, 200 / halves high.
  auto sample = [&](int column, int half) {
    std::array<int, 3> sum{};
    int y0 = half * 200 / halves, y1 = (half + 1) * 200 / halves, n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = column * 4; x < column * 4 + 4; ++x, ++n)
        for (int c = 0; c < 3; ++c)
          sum[c] += dac[3u * pixels[static_cast<std::size_t>(y * 320 + x)] + c];
    for (int& v : sum) v = n == 0 ? 0 : v / n;
    return sum;
  };
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < PICTURE_COLUMNS; ++column) {
      std::array<int, 3> top = sample(column, 2 * row), bottom = sample(column, 2 * row + 1);
      // A background takes colours 0-7 only: either half may be the foreground.
      int best = std::numeric_limits<int>::max();
      HalfBlockCell cell{UPPER_HALF, 0};
      for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
          int upper = distance(top, TEXT_COLOURS[fg]) + distance(bottom, TEXT_COLOURS[bg]);
          int lower = distance(bottom, TEXT_COLOURS[fg]) + distance(top, TEXT_COLOURS[bg]);
          auto attr = static_cast<std::uint8_t>(bg << 4 | fg);
          if (upper < best) best = upper, cell = {UPPER_HALF, attr};
          if (lower < best) best = lower, cell = {LOWER_HALF, attr};
        }
      }
      out[static_cast<std::size_t>(row * PICTURE_COLUMNS + column)] = cell;
    }
  }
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
  std::vector<HalfBlockCell> cells(PICTURE_COLUMNS * PICTURE_ROWS_FOR_CALLER);
  picture_in_half_blocks(pixels, dac, PICTURE_ROWS_FOR_CALLER, cells);
  // The local screen is in mode 13h and shows none of this; the caller's is cleared first.
  door::door_clear_screen();
  for (int row = 0; row < PICTURE_ROWS_FOR_CALLER; ++row) {
    door::door_goto_xy(1, row + 1);
    for (int column = 0; column < PICTURE_COLUMNS; ++column) {
      const HalfBlockCell& c = cells[static_cast<std::size_t>(row * PICTURE_COLUMNS + column)];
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
