// The trailer the file packer closes a packed executable with: a directory of 25 offsets
// and a signature, the last 144 bytes of the file. Shared by the program, which finds its
// picture through it, and by the packer tool, which writes and reads it on the host.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace doorstory {

constexpr std::string_view PACKER_SIGNATURE = "(c) Millrace 1995 The Millrace File Packer";
constexpr std::size_t SIGNATURE_BYTES = 1 + PACKER_SIGNATURE.size();  // as a length-prefixed string
constexpr std::size_t DIRECTORY_ENTRIES = 25;
constexpr std::size_t DIRECTORY_BYTES = 4 * DIRECTORY_ENTRIES;
// A byte the reader skips, then the directory, then the signature.
constexpr std::size_t TRAILER_BYTES = 1 + DIRECTORY_BYTES + SIGNATURE_BYTES;  // 144
constexpr std::size_t MAX_MEMBERS = DIRECTORY_ENTRIES - 1;  // member n ends where n + 1 starts

// Offsets from the start of the packed file: member n (1-based) occupies [D[n-1], D[n]).
using PackedDirectory = std::array<std::int32_t, DIRECTORY_ENTRIES>;

// Whether the 43 bytes are the signature as a length-prefixed string: length 42 and every
// character the same.
bool is_packer_signature(std::span<const std::uint8_t, SIGNATURE_BYTES> bytes);
// The directory from its 100 little-endian bytes.
PackedDirectory decode_directory(std::span<const std::uint8_t, DIRECTORY_BYTES> bytes);

// The whole trailer for members laid out by `directory`. The skipped first byte carries the
// member count, so a reader of ours knows how many of the 24 places are used.
std::array<std::uint8_t, TRAILER_BYTES> encode_trailer(const PackedDirectory& directory,
                                                       std::uint8_t member_count);

// A trailer read back: the directory and the count of members it claims.
struct PackedTrailer {
  PackedDirectory directory{};
  std::uint8_t member_count = 0;
};
// Empty when the last bytes carry no signature.
std::optional<PackedTrailer> decode_trailer(std::span<const std::uint8_t, TRAILER_BYTES> bytes);

// The trailer of a whole packed file, checked against the file it closes: a member count of
// 1 to 24 and every used directory entry in order inside the data before the trailer. Empty,
// with why it is not (the file named as `name`), otherwise.
std::optional<PackedTrailer> read_packed_file(std::span<const std::uint8_t> file,
                                              std::string_view name, std::string& why);

}  // namespace doorstory
