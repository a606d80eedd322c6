// Fuzz harness: the launcher's --blaster parser ("A220 I5 D1 H5 T6"). What it accepts lies
// in the card's ranges.
#include <cstdlib>
#include <string_view>
#include <variant>

#include "fuzz/harness.h"
#include "host/options.h"

int fuzz_host_blaster(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto parsed = parse_blaster(text);
  if (const auto* s = std::get_if<BlasterSettings>(&parsed)) {
    if (s->port < 0x200 || s->port > 0x2F0 || s->irq > 15 || s->dma8 > 3 || s->dma16 > 7) {
      std::abort();
    }
  }
  return 0;
}
