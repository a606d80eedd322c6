// The Scream Tracker 3 module loader: reads an S3M file through DOS and builds a Module, with
// the played patterns converted into the player's packed rows and every sample handed to the
// sound device. A failure ends the program with the loader's report, and leaves behind which
// check failed and where, for the tools that load songs of unknown origin.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/far_ptr.h"

namespace mod {

// Loads `file_name` (its first 83 characters); returns only on success.
void s3m_load(std::string_view file_name, FarPtr& module);

// The check that ended the last s3m_load.
enum class S3mCheck : std::uint8_t {
  none,                 // the load has not failed
  file_error,           // DOS refused to open the file or to seek in it (`dos_error`)
  cut_short,            // a read ran past the end of the file
  not_arranged,         // no playable order (S3M_NOT_ARRANGED)
  no_signature,         // no "SCRM" in the header (S3M_INVALID)
  conventional_memory,  // the heap had no block of `needed` bytes
  expanded_memory,      // expanded memory had no room for `needed` bytes
};
// What the loader was reading or making when the check failed.
enum class S3mPart : std::uint8_t {
  file,
  header,
  order_list,
  panning_table,
  pattern_pointers,
  pattern,  // `index`: the pattern's number
  instrument_pointers,
  instrument,  // `index`: the instrument's number from 0
  sample,      // `index`: the instrument's number from 0
};
struct S3mLoadFailure {
  S3mCheck check = S3mCheck::none;
  S3mPart part = S3mPart::file;
  std::uint16_t index = 0;
  std::uint32_t at = 0;         // the byte of the file the failing read or check started at
  std::uint32_t needed = 0;     // the bytes the read or the block wanted
  std::uint32_t file_size = 0;  // cut_short: where the file ends
  std::uint16_t dos_error = 0;  // file_error: the DOS error code
};
// Why the last s3m_load ended the program (check `none` after a load that returned).
const S3mLoadFailure& s3m_load_failure();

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
