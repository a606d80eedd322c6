// The packer's trailer codec; see packed_trailer.h.
#include "doorstory/packed_trailer.h"

#include <algorithm>

namespace doorstory {

bool is_packer_signature(std::span<const std::uint8_t, SIGNATURE_BYTES> bytes) {
  return bytes[0] == PACKER_SIGNATURE.size() &&
         std::equal(PACKER_SIGNATURE.begin(), PACKER_SIGNATURE.end(), bytes.begin() + 1,
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

PackedDirectory decode_directory(std::span<const std::uint8_t, DIRECTORY_BYTES> bytes) {
  PackedDirectory d{};
  for (std::size_t i = 0; i < DIRECTORY_ENTRIES; ++i) {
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
    auto v = static_cast<std::uint32_t>(directory[i]);
    for (std::size_t b = 0; b < 4; ++b) t[1 + 4 * i + b] = static_cast<std::uint8_t>(v >> (8 * b));
  }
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

std::optional<PackedTrailer> read_packed_file(std::span<const std::uint8_t> file,
                                              std::string_view name, std::string& why) {
  const std::string named(name);
  auto found =
      file.size() < TRAILER_BYTES ? std::nullopt : decode_trailer(file.last<TRAILER_BYTES>());
  if (!found) {
    why = named + " carries no packed files (no signature at its end)";
    return std::nullopt;
  }
  const auto trailer_start = static_cast<std::int64_t>(file.size() - TRAILER_BYTES);
  if (found->member_count == 0 || found->member_count > MAX_MEMBERS) {
    why = named + ": the trailer claims " + std::to_string(found->member_count) + " members";
    return std::nullopt;
  }
  for (std::size_t n = 0; n <= found->member_count; ++n) {
    std::int64_t d = found->directory[n];
    std::int64_t before = n == 0 ? 0 : found->directory[n - 1];
    if (d < before || d > trailer_start) {
      why = named + ": directory entry " + std::to_string(n) + " (" + std::to_string(d) +
            ") lies outside the packed data";
      return std::nullopt;
    }
  }
  return found;
}

}  // namespace doorstory
