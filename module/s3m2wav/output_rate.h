// The --rate option of s3m2wav and s3mplay: a whole number of Hz within the tool's range.
// "22050.5", "44k" or "" is refused, never rounded or cut to what it starts with.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

inline std::optional<std::uint16_t> parse_output_rate(std::string_view text, unsigned low,
                                                      unsigned high) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}
