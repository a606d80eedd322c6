// Stand-in for the door library until it is merged: the local paths only.
#pragma once
namespace door {
void text_utils_init();
void door_init();
}  // namespace door
