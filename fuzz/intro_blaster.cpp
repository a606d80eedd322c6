// Fuzz harness: the intro's own BLASTER reader, as it reads the DOS environment's value.
#include <string_view>

#include "fuzz/harness.h"
#include "intro/blaster.h"

int fuzz_intro_blaster(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  intro::SbSettings settings;
  (void)intro::parse_blaster_value(text, settings);  // any input, accepted or not
  return 0;
}
