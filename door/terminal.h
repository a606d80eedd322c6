// Terminal output: colour changes, cursor moves and clear screens done on the local console
// and sent to the caller as the shortest ANSI or AVATAR sequence the caller's terminal takes;
// the door output channel; node messages; saving and restoring rectangles of the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// A piece of the local screen: an 8-byte header (left, top, cursor column, cursor row, width,
// height, last attribute sent, status page) and then height rows of width cells.
struct SavedScreen {
  std::vector<std::uint8_t> block;
};

void door_text_colour(std::uint8_t colour);
void door_text_background(std::uint8_t colour);
void door_send_colour();
void door_goto_xy(int column, int row);
void door_clear_screen();
void show_node_messages();
SavedScreen screen_save(int left, int top, int width, int height);
void screen_restore(SavedScreen saved);

// The sequences themselves, for a terminal whose state is known.
std::string ansi_colour_sequence(std::uint8_t old_attr, std::uint8_t new_attr);
std::string avatar_colour_sequence(std::uint8_t old_attr, std::uint8_t new_attr);
std::string ansi_goto_sequence(int from_x, int from_y, int x, int y);
std::string avatar_goto_sequence(int from_x, int from_y, int x, int y);

// The standard output channel of door mode: text goes to the local screen and, byte by
// byte, to the caller. Inline colour codes (a grave accent, A, an attribute in decimal, a
// colon) become colour changes on both sides instead of text.
void door_output(std::string_view text);
// The same without colour codes: for display files, whose bytes go out as they are.
void door_output_plain(std::string_view text);
void door_output_reset();
// Sends what is held of a possible code as text: before a key wait and at exit.
void door_output_flush();  // forget a colour code cut in half by the last write

}  // namespace door
