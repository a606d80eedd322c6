// The screen scroller: one tall colour text picture, 80 columns by 64 rows, shown through
// the 80x25 text screen and moved with the cursor and page keys until Esc.
#pragma once

#include <cstdint>

namespace scroller {

constexpr std::int16_t TALL_ROWS = 64;
constexpr std::int16_t SCREEN_ROWS = 25;
constexpr std::int16_t LAST_WINDOW_ROW =
    TALL_ROWS - SCREEN_ROWS;  // 39: the picture's foot at the bottom
constexpr std::uint16_t ROW_BYTES = 160;

// Key codes: an ordinary key's character or an extended key's scan code.
constexpr std::uint8_t KEY_UP = 0x48;
constexpr std::uint8_t KEY_DOWN = 0x50;
constexpr std::uint8_t KEY_PAGE_UP = 0x49;
constexpr std::uint8_t KEY_PAGE_DOWN = 0x51;
constexpr std::uint8_t KEY_HOME = 0x47;
constexpr std::uint8_t KEY_END = 0x4F;
constexpr std::uint8_t KEY_ESC = 0x1B;

// Copies rows first_row.. of the picture to the top of colour text memory in one block, if
// row_count is at most a screenful; otherwise (or for rows outside the picture) nothing.
void draw_window(std::int16_t first_row, std::int16_t row_count);
// The next key's code from the BIOS keyboard: extended keys (0, scan) give their scan code.
std::uint8_t read_key_code();
// Moves the window position for one key.
void apply_scroll_key(std::int16_t& position, std::uint8_t key);
// The program's main sequence; returning ends the program with exit code 0.
void scroller_main();

}  // namespace scroller
