// Stand-in for the door library until it is merged: the local paths only.
#pragma once
#include <cstdint>
namespace door {
void door_text_colour(std::uint8_t colour);
void door_text_background(std::uint8_t colour);
void door_goto_xy(int column, int row);
}  // namespace door
