// The packer's trailer codec; see packed_trailer.h.
#include "doorstory/packed_trailer.h"

#include <algorithm>

namespace doorstory {

// Turns a directory and member count into the 144 trailer bytes and back, one byte at a time, so
// the host's byte order doesn't matter. Decoding tests the signature first and gives nothing
// without it; offsets and count pass through unjudged.
bool is_packer_signature(std::span<const std::uint8_t, SIGNATURE_BYTES> bytes) {
  return bytes[0] == PACKER_SIGNATURE.size() &&
         std::equal(PACKER_SIGNATURE.begin(), PACKER_SIGNATURE.end(), bytes.begin() + 1,
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

PackedDirectory decode_directory(std::span<const std::uint8_t, DIRECTORY_BYTES> bytes) {
  PackedDirectory d{};
  for (std::size_t i = 0; i < DIRECTORY_ENTRIES; ++i) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more can't overflow a signed
    // int. Bytes 10 27 00 00 give 0x2710, or 10000.
    std::uint32_t v = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                      std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
    d[i] = static_cast<std::int32_t>(v);
  }
  return d;
}

std::array<std::uint8_t, TRAILER_BYTES> encode_trailer(const PackedDirectory& directory,
                                                       std::uint8_t member_count) {
  std::array<std::uint8_t, TRAILER_BYTES> t{};
  t[0] = member_count;
  for (std::size_t i = 0; i < DIRECTORY_ENTRIES; ++i) {
    // As unsigned, a negative offset keeps its bit pattern: -1 is written as four FF bytes.
    auto v = static_cast<std::uint32_t>(directory[i]);
    for (std::size_t b = 0; b < 4; ++b) t[1 + 4 * i + b] = static_cast<std::uint8_t>(v >> (8 * b));
  }
  // The length byte lands at 101 and the text fills 102 to 143, the array's end.
  std::size_t s = 1 + DIRECTORY_BYTES;
  t[s] = static_cast<std::uint8_t>(PACKER_SIGNATURE.size());
  std::copy(PACKER_SIGNATURE.begin(), PACKER_SIGNATURE.end(), t.begin() + s + 1);
  return t;
}

std::optional<PackedTrailer> decode_trailer(std::span<const std::uint8_t, TRAILER_BYTES> bytes) {
  if (!is_packer_signature(bytes.subspan<1 + DIRECTORY_BYTES, SIGNATURE_BYTES>()))
    return std::nullopt;
  return PackedTrailer{decode_directory(bytes.subspan<1, DIRECTORY_BYTES>()), bytes[0]};
}

}  // namespace doorstory
