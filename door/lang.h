// Texts shown to callers by number: from the host's language file when one is open and holds
// the entry, else from the built-in English table; and the date and flag formatters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace door {

struct LangFile {
  std::vector<std::uint8_t> bytes;  // the whole file
  std::uint16_t count = 0;          // last entry that may be looked up; 0 = no file
  bool colour_codes = true;
};
extern LangFile lang;

// Opens a language file; its entry count is taken from where the first entry begins (the
// index words fill the file up to there). False, and no file, when it cannot be read.
bool lang_open(std::string_view name);
// The count a file's index implies (0 when the index is not sane), for lang_open and tests.
std::uint16_t lang_count_of(std::span<const std::uint8_t> bytes);
void lang_close();
std::string lang_text(std::uint16_t number);
std::string builtin_text(std::uint16_t number);
std::string format_date(std::string_view date, std::uint8_t format);
std::string flags_to_string(std::uint8_t flags);
std::string colour_code(std::uint8_t attr);  // "`A<attr>:"

}  // namespace door
