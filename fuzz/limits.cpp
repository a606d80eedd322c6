// Fuzz harness: LIMITS.RA searched for a security level taken from the input's first two
// bytes; the rest is the file.
#include "door/node_files.h"
#include "fuzz/harness.h"

int fuzz_limits(std::span<const std::uint8_t> data) {
  if (data.size() < 2) return 0;
  const auto level = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  std::array<std::uint8_t, door::LIMITS_RECORD_SIZE> best{};
  (void)door::find_limits(data.subspan(2), level, best);
  (void)door::limits_field_for_speed(level);
  return 0;
}
