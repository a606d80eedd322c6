// Terminal output: colour changes and cursor moves done on the local console and sent to the
// caller as the shortest ANSI or AVATAR sequence the caller's terminal takes, the colour the
// caller's terminal shows, and saving and restoring rectangles of the screen. The output
// channel is door_output.h, the clear screen clear_screen.h.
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
// The attribute the caller's terminal shows now, as far as the door knows; set by whoever
// sends the caller a colour another way (a display file's own codes, a clear screen).
std::uint8_t door_sent_attr();
void door_set_sent_attr(std::uint8_t attr);
// Puts the caller's terminal back to its plain attributes (ANSI's reset, AVATAR's attribute
// 07h) unless it shows them or the host's own already, and the local side to light grey on
// black, so that what comes after the door starts clean.
void door_reset_caller_colour();
SavedScreen screen_save(int left, int top, int width, int height);
void screen_restore(SavedScreen saved);

// The sequences themselves, for a terminal whose state is known.
std::string ansi_colour_sequence(std::uint8_t old_attr, std::uint8_t new_attr);
std::string avatar_colour_sequence(std::uint8_t old_attr, std::uint8_t new_attr);
std::string ansi_goto_sequence(int from_x, int from_y, int x, int y);
std::string avatar_goto_sequence(int from_x, int from_y, int x, int y);

}  // namespace door
