// Fuzz harness: DOOR32.SYS. Every file gives a record or an error line, never both or neither.
#include "door/door32.h"

#include <cstdlib>

#include "fuzz/harness.h"

int fuzz_door32(std::span<const std::uint8_t> data) {
  const door::Door32Result result = door::parse_door32(data);
  if (result.info.has_value() == !result.error.empty()) std::abort();
  return 0;
}
