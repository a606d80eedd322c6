// String, number, date and direct-screen helpers the whole door library shares. Strings are
// the length-prefixed kind of the BBS files: at most 255 characters, cut where a result would
// be longer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door {

constexpr std::size_t MAX_TEXT = 255;

// Cuts a text to at most n characters.
std::string cut(std::string_view text, std::size_t n = MAX_TEXT);

std::string num_to_str(std::int32_t value);  // "0" for 0 and every negative value
std::string repeat_char(char ch, std::uint8_t count);
std::string pad_left(std::string_view text, std::size_t width, char fill = ' ');
std::string pad_right(std::string_view text, std::size_t width, char fill = ' ');
char last_char(std::string_view text);
bool is_blank_char(char ch);  // NUL, tab, space and FFh
std::string trim_left(std::string_view text);
std::string trim_right(std::string_view text);
std::string trim(std::string_view text);
// A command line's words as DOS programs' start-up code splits them: at blanks and tabs,
// double quotes keeping blanks inside a word (and taken out), nothing else interpreted.
std::vector<std::string> split_command_line(std::string_view command_line);
std::string add_backslash(std::string_view path);
char upcase_char(char ch);  // letters of code page 437 included
std::string upcase_str(std::string_view text);
std::int32_t text_to_int(std::string_view text);  // 0 when not a valid number
std::string byte_to_hex(std::uint8_t b);
std::uint8_t hex_to_byte(std::string_view text);

// The clock through DOS: MM-DD-YY and HH:MM[:SS[.hh]].
std::string date_string();
std::string time_string(bool with_seconds, bool with_hundredths);

// Text memory, straight: the screen the library draws its bar on, and the multitasker.
extern std::uint16_t screen_segment;
extern bool desqview;
void screen_write_at(int column, int row, std::string_view text);  // 0-based; current attribute
void detect_multitasker();
void give_up_time_slice();
void text_utils_init();  // the unit's start: detect_multitasker

}  // namespace door
