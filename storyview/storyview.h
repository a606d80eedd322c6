// storyview: a colour-coded story carried in the program, written to a scratch file, read
// back into the line store and scrolled with the mouse, then a credits screen.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/far_ptr.h"
#include "platform/runtime/text_file.h"

namespace storyview {

constexpr int CREDITS_LINES = 14;
constexpr std::size_t CREDITS_SLOT = 80;  // length byte and at most 79 characters
constexpr int EXIT_NO_MOUSE = 1;
constexpr std::string_view NO_MOUSE_MESSAGE =
    "storyview needs a mouse driver, and none answers on interrupt 33h.";

// What the program holds between its steps, and what its exit procedure must undo.
struct StoryviewState {
  TextFile scratch;          // the scratch file, written and then read back
  std::string scratch_name;  // empty until the program has created its scratch file
  FarPtr buffer;             // the 8192-byte file buffer
  bool keyboard_masked = false;
  bool palette_faded = false;
};

extern StoryviewState storyview;

void storyview_init();  // the unit's initialisation: state reset, exit procedure installed
void storyview_main();  // the whole program

// The story text and the credits lines as the program carries them.
std::span<const std::uint8_t> story_text();
std::span<const std::uint8_t> credits_line(int k);  // k = 0..13, length-prefixed

void view_text_file(std::string_view file_name);
void show_credits();
// Resets the driver; without one, says so and ends the program with EXIT_NO_MOUSE.
void require_mouse();

}  // namespace storyview
