// Shared pieces of the text drop files; see drop_text.h.
#include "door/drop_text.h"

#include "door/text_utils.h"

namespace door {

namespace {
// Ten digits hold 4294967295, the largest 32-bit value, and cannot overflow the 64-bit sum;
// leading zeros count towards the ten.
constexpr std::size_t NUMBER_DIGITS_MAX = 10;
}

bool drop_number(std::string_view text, std::uint32_t max, std::uint32_t& out) {
  std::string t = trim(text);
  if (t.empty() || t.size() > NUMBER_DIGITS_MAX) return false;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Compared in 64 bits before narrowing, so 4294967296 is refused instead of wrapping to 0; out
  // changes only on success.
  if (v > max) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

std::uint32_t drop_count(std::string_view text, std::uint32_t max) {
  std::string t = trim(text);
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Stopping here keeps a digit run of any length from overflowing v: with max 255, "2567" stops
    // at 256 and gives 255.
    if (v > max) return max;
  }
  return static_cast<std::uint32_t>(v);
}

bool drop_com_port(std::string_view text, std::uint8_t& port) {
  std::string t = upcase_str(trim(text));
  if (t.size() < 4 || t.compare(0, 3, "COM") != 0) return false;
  std::string digits = t.substr(3);
  // "COM:" passes the length test but leaves digits empty here, so the emptiness check has to come
  // before front() and back().
  if (digits.back() == ':') digits.pop_back();
  std::uint32_t n = 0;
  // Blanks inside the name ("COM 1") are no port a host writes.
  if (digits.empty() || digits.front() == ' ' || digits.back() == ' ' ||
      !drop_number(digits, 255, n))
    return false;
  port = static_cast<std::uint8_t>(n);
  return true;
}

std::string drop_line_error(std::string_view file, std::size_t line, std::string_view what) {
  return std::string(file) + " line " + std::to_string(line) + ": " + std::string(what) +
         " expected";
}

// No lines give an empty string, not a lone CR LF.
std::string drop_join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace door
