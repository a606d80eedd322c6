// Fuzz harness: PageStat.RA's paging mode, and the paging hours compared as HH:MM texts (three
// NUL-separated pieces of the input).
#include <string_view>

#include "door/node_files.h"
#include "fuzz/harness.h"

int fuzz_pagestat(std::span<const std::uint8_t> data) {
  (void)door::parse_paging_mode(data);
  std::string_view rest(reinterpret_cast<const char*>(data.data()), data.size());
  std::string_view pieces[3];
  for (auto& piece : pieces) {
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    piece = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  (void)door::paging_hours_allow(pieces[0], pieces[1], pieces[2]);
  return 0;
}
