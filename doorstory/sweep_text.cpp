// The sweep effect; see sweep_text.h.
#include "doorstory/sweep_text.h"

#include <algorithm>
#include <string_view>

#include "door/door_state.h"
#include "door/door_time.h"
#include "door/key_input.h"
#include "door/key_wait.h"
#include "door/terminal.h"
#include "doorstory/story_pace.h"
#include "platform/machine.h"
#include "platform/runtime/runtime.h"

namespace doorstory {

SweepPattern sweep_pattern(const SweepColours& c) {
  return {c[0], c[1], c[2], c[3], c[4], c[5], c[5], c[4], c[3], c[2], c[1], c[0]};
}

namespace {

// The step pause. With a caller on the line the door's own wait would round 25 ms down to no
// BIOS tick at all and the highlight would not be seen; the pause is kept to the millisecond
// on the story's schedule (the step's sending and watching taken out of it), and the door's
// watch (carrier, time, sysop keys) runs at every step.
void step_wait(std::uint16_t ms) {
  if (door::state.door_active) {
    machine().wait_until(story_pace_next(ms));
    (void)door::door_key_pressed();
  } else {
    door::door_delay(ms);
  }
}

// Through the program's standard output channel: the local screen's driver, or in door mode
// the door's channel to both screens. It is drawing, not a message, so it stays out of the
// transcript of messages the host shows when the program has ended.
void write_character(char c) {
  if (output_channel != nullptr)
    output_channel(std::string_view(&c, 1));
  else
    write_stdout(std::string_view(&c, 1));
}

// One step: refill the window from the text at index i (1 at the first step), then write all
// 12 window places from column x + i. Places the text no longer reaches keep what earlier
// steps left: past the end that is the text's last character, which blanks the tail.
void sweep_step(std::uint16_t x, std::uint16_t y, std::uint16_t pause_ms,
                std::span<const std::uint8_t> text, const SweepPattern& pattern,
                std::array<char, SWEEP_WIDTH>& window, std::size_t i) {
  step_wait(pause_ms);
  std::size_t length = text.size() - 1;
  std::size_t j = std::max<std::size_t>(i, 1);
  std::size_t n = j > length ? 0 : std::min(SWEEP_WIDTH, length - j + 1);
  for (std::size_t k = 0; k < n; ++k) window[k] = static_cast<char>(text[j + k]);
  door::door_goto_xy(x + static_cast<int>(i), y);
  for (std::size_t k = 0; k < SWEEP_WIDTH; ++k) {
    door::door_text_colour(pattern[k]);
    door::door_text_background(0);
    write_character(window[k]);
  }
}

}  // namespace

void sweep_text(std::uint16_t x, std::uint16_t y, std::uint16_t pause_ms,
                std::span<const std::uint8_t> text, const SweepColours& colours) {
  if (text.empty()) return;
  text = text.first(std::min<std::size_t>(text.size(), std::size_t{text[0]} + 1));
  const SweepPattern pattern = sweep_pattern(colours);
  // Places no step of a text shorter than the window ever fills show blanks.
  std::array<char, SWEEP_WIDTH> window;
  window.fill(' ');
  const std::size_t length = text.size() - 1;
  for (std::size_t i = 0; i < length; ++i) sweep_step(x, y, pause_ms, text, pattern, window, i);
  for (std::size_t i = length; i >= 2; --i) sweep_step(x, y, pause_ms, text, pattern, window, i);
}

}  // namespace doorstory
