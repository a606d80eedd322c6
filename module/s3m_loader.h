// The Scream Tracker 3 module loader: reads an S3M file through DOS and builds a Module, with
// the played patterns converted into the player's packed rows and every sample handed to the
// sound device. A failure ends the program with the loader's report.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/far_ptr.h"

namespace mod {

// Loads `file_name` (its first 83 characters); returns only on success.
void s3m_load(std::string_view file_name, FarPtr& module);

// Converts one S3M packed pattern into the player's packed rows; returns the bytes written.
// `out` must hold packed.size() + 64 bytes: every output event is a copy of an input event
// with fields dropped, and a pattern whose data ends early gets its missing row ends.
// Events on channels at or above `enabled_channels` are dropped; `used_channels` is raised to
// 1 + the highest channel holding a note or a song-wide effect.
std::uint16_t s3m_convert_pattern(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out,
                                  std::uint8_t enabled_channels, std::uint8_t& used_channels);

constexpr std::size_t S3M_HEADER_SIZE = 96;
constexpr std::size_t S3M_INSTRUMENT_SIZE = 80;
constexpr std::uint16_t S3M_FILE_NAME_LIMIT = 83;
// Samples are cut to the largest block the memory allocator gives (mem_alloc takes sizes
// below 65 526).
constexpr std::uint32_t MAX_SAMPLE_LENGTH = 65525;
// No real packed pattern is longer: 64 rows of 32 full events and their row ends. Bytes past
// it could only follow the 64th row end, which the converter never reads.
constexpr std::uint16_t MAX_PACKED_PATTERN = 64 * 32 * 6 + 64;

constexpr std::string_view S3M_NOT_ARRANGED = "Scream Tracker ]i[ module not arranged.";
constexpr std::string_view S3M_INVALID = "Invalid Scream Tracker ]i[ module.";

}  // namespace mod
