// Fuzz harness: a display file's page counting, the block cut where the screen fills for a
// screen length taken from the first two bytes; and the file split into lines as the text readers
// do.
#include <cstdlib>

#include "door/display_file.h"
#include "door/door_files.h"
#include "fuzz/harness.h"

int fuzz_display_lines(std::span<const std::uint8_t> data) {
  if (data.size() < 2) return 0;
  const auto screen_length = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  std::span<const std::uint8_t> rest = data.subspan(2);
  // As the output path feeds it: the block up to where the page fills, then after the page
  // prompt the rest on a fresh page.
  for (int page = 0; page < 2 && !rest.empty(); ++page) {
    door::PageCounter counter;
    const std::size_t fit = door::count_page(rest, counter, screen_length);
    if (fit > rest.size()) std::abort();
    rest = rest.subspan(fit == 0 ? 1 : fit);
  }
  (void)door::text_lines(data.subspan(2));
  return 0;
}
