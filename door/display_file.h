// Display files: the variant of a screen file that suits the caller's terminal, copied to the
// output in blocks with a page prompt at the end of each screen and hot keys that cut it short.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace door {

constexpr std::uint8_t SHOWN = 0, NOT_FOUND = 1, ANSWERED_NO = 2;

std::uint8_t show_text_file(std::string_view name, std::string_view hot_keys, bool pause);
bool display_file_busy();  // a display file is being shown (one inside it is shown whole)
void display_file_reset();

// The names tried for a bare name, in order, for the caller's terminal kind; each attempt
// also says on which outcome of the one before it is made.
std::string display_file_choice(std::string_view name);  // the file that would be shown

// Line counting of the page prompt: how many bytes of the block fit before the page is full.
struct PageCounter {
  std::uint8_t row = 1, column = 1;
};
std::size_t count_page(std::span<const std::uint8_t> block, PageCounter& counter,
                       std::uint16_t screen_length);

}  // namespace door
