// The colour-code writer; see coded_line.h. A code is taken out of a working copy of the
// line, after which the foreground digit stands where the "@" was and is stepped over, so the
// walk never looks at it again; a code whose background digit is not 0-7 is ordinary text.
#include "storyview/coded_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"

namespace storyview {

namespace {

constexpr int SCREEN_BOTTOM_ROW = 25;

// Not a digit of its kind counts as 0, so "@Xab" sets black on black.
std::uint8_t decimal_digit(std::uint8_t c) {
  return c >= '0' && c <= '9' ? c - '0' : 0;
}
std::uint8_t hex_digit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

void write_coded_line(std::span<const std::uint8_t> line) {
  if (line.empty()) return;
  std::array<std::uint8_t, 256> s{};
  std::size_t length = std::min<std::size_t>(line[0], line.size() - 1);
  std::copy_n(line.begin() + 1, length, s.begin() + 1);  // s[1..length], 1-based as the walk
  std::size_t run_start = 1;  // characters waiting to be written with the current attribute
  auto write_run = [&](std::size_t end) {
    if (end > run_start)
      write_stdout(std::string_view(reinterpret_cast<const char*>(&s[run_start]), end - run_start));
  };
  std::size_t i = 1;
  while (i <= length) {
    if (s[i] == '@' && i + 3 <= length && s[i + 1] == 'X' && decimal_digit(s[i + 2]) <= 7) {
      write_run(i);
      std::uint8_t background = decimal_digit(s[i + 2]);
      std::uint8_t foreground = hex_digit(s[i + 3]);
      std::copy(s.begin() + i + 3, s.begin() + length + 1, s.begin() + i);
      length -= 3;
      crt_text_background(background);
      crt_text_colour(foreground);
      i += 1;  // past the foreground digit, now at i
      run_start = i;
      continue;
    }
    ++i;
  }
  write_run(length + 1);
}

void scroll_in_line(std::span<const std::uint8_t> line, bool at_top) {
  crt_goto_xy(1, 1);
  if (at_top) {
    crt_insert_line();
    crt_goto_xy(1, 1);
  } else {
    crt_delete_line();
    crt_goto_xy(1, SCREEN_BOTTOM_ROW);
  }
  write_coded_line(line);
}

}  // namespace storyview
