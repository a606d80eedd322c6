// Fuzz harness: the packer's trailer at the end of a packed file, as the packer tool reads it
// back. A trailer that decodes must encode back to the same bytes; one the tool accepts must
// lay every member inside the file, and one it refuses must say why.
#include "doorstory/packed_trailer.h"

#include <cstdlib>
#include <string>

#include "fuzz/harness.h"

int fuzz_packed_trailer(std::span<const std::uint8_t> data) {
  std::string why;
  const auto checked = doorstory::read_packed_file(data, "PACKED", why);
  if (checked.has_value() == !why.empty()) std::abort();
  if (checked) {
    const auto& d = checked->directory;
    for (std::size_t n = 1; n <= checked->member_count; ++n)
      if (d[n - 1] < 0 || d[n] < d[n - 1] || static_cast<std::size_t>(d[n]) > data.size())
        std::abort();
  }
  if (data.size() < doorstory::TRAILER_BYTES) return 0;
  const auto tail = data.last<doorstory::TRAILER_BYTES>();
  if (const auto trailer = doorstory::decode_trailer(tail)) {
    const auto again = doorstory::encode_trailer(trailer->directory, trailer->member_count);
    if (!std::equal(again.begin(), again.end(), tail.begin())) std::abort();
  }
  return 0;
}
