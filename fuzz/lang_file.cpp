// Fuzz harness: the host's language file, its index sized from the file itself, and every
// entry the index admits looked up (and the numbers just past it).
#include "door/lang.h"
#include "fuzz/harness.h"

int fuzz_lang_file(std::span<const std::uint8_t> data) {
  door::lang.bytes.assign(data.begin(), data.end());
  door::lang.count = door::lang_count_of(data);
  const std::uint32_t last = std::min<std::uint32_t>(door::lang.count + 2u, 0xFFFFu);
  for (std::uint32_t n = 0; n <= last; ++n) (void)door::lang_text(static_cast<std::uint16_t>(n));
  (void)door::lang_text(0xFFFF);
  door::lang_close();
  return 0;
}
