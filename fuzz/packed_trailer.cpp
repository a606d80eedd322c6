// Fuzz harness: the packer's trailer on the last 144 bytes of an executable. A trailer that
// decodes must encode back to the same bytes.
#include "doorstory/packed_trailer.h"

#include <cstdlib>

#include "fuzz/harness.h"

int fuzz_packed_trailer(std::span<const std::uint8_t> data) {
  if (data.size() < doorstory::TRAILER_BYTES) return 0;
  const auto tail = data.last<doorstory::TRAILER_BYTES>();
  const auto trailer = doorstory::decode_trailer(tail);
  if (trailer) {
    const auto again = doorstory::encode_trailer(trailer->directory, trailer->member_count);
    if (!std::equal(again.begin(), again.end(), tail.begin())) std::abort();
  }
  return 0;
}
