// The card settings from the BLASTER environment variable ("A220 I5 D1 H5 T6"): port digit,
// IRQ and DMA channel, a high (16-bit) DMA channel taking the place of the low one.
#pragma once

#include <cstdint>
#include <string_view>

namespace intro {

struct SbSettings {
  std::uint16_t port_digit = 0;  // the card's port is 200h + 10h x digit
  std::uint16_t irq = 0;
  std::uint16_t dma = 0;
};

// Parses a BLASTER value. True when port, IRQ and DMA were all found; otherwise the settings
// are left as they were.
bool parse_blaster_value(std::string_view value, SbSettings& settings);
// The same on the DOS environment's BLASTER (absent reads as empty).
bool parse_blaster(SbSettings& settings);

}  // namespace intro
