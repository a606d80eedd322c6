// BLASTER parsing; see blaster.h.
#include "intro/blaster.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/runtime/dos_calls.h"

namespace intro {

namespace {
constexpr std::size_t MAX_VALUE_LENGTH = 80;

// Characters past the end read as NUL, like a short string's unused bytes.
char at(std::string_view s, std::size_t i) {
  return i < s.size() ? s[i] : '\0';
}

// The leading decimal digits of a text; a text without any reads as 0.
std::uint16_t decimal(std::string_view text) {
  std::uint16_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = static_cast<std::uint16_t>(v * 10 + (c - '0'));
  }
  return v;
}

// One or two characters after a D or H: two when a "1" follows and then a digit or higher.
std::size_t channel_width(std::string_view s, std::size_t i) {
  return at(s, i + 1) == '1' && at(s, i + 2) >= '0' ? 2 : 1;
}
}  // namespace

bool parse_blaster_value(std::string_view full, SbSettings& settings) {
  std::string_view value = full.substr(0, MAX_VALUE_LENGTH);
  std::string_view port, irq, dma, high_dma;
  // The last character is never taken for a letter: a letter there has no value after it.
  for (std::size_t i = 0; i + 1 < value.size(); ++i) {
    auto take = [&](std::size_t width) { return value.substr(i + 1, width); };
    switch (std::toupper(static_cast<unsigned char>(value[i]))) {
      case 'A':
        port = take(3);
        i += 3;
        break;
      case 'I': {
        std::size_t width = at(value, i + 1) == '1' ? 2 : 1;
        irq = take(width);
        i += width;
        break;
      }
      case 'D': {
        std::size_t width = channel_width(value, i);
        dma = take(width);
        i += width;
        break;
      }
      case 'H': {
        std::size_t width = channel_width(value, i);
        high_dma = take(width);
        i += width;
        break;
      }
      case 'T':
        i += 1;  // the card type is not used
        break;
      default:
        break;
    }
  }
  if (!high_dma.empty()) dma = high_dma;  // a 16 plays through its 16-bit channel
  if (port.empty() || irq.empty() || dma.empty()) return false;
  // The middle digit of the port; a port text without one (too short, not a number) reads as 0.
  settings.port_digit = decimal(port.substr(std::min<std::size_t>(1, port.size()), 1));
  settings.irq = decimal(irq);
  settings.dma = decimal(dma);
  return true;
}

bool parse_blaster(SbSettings& settings) {
  return parse_blaster_value(dos_getenv("BLASTER").value_or(std::string{}), settings);
}

}  // namespace intro
