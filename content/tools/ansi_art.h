// Text-mode art as the scene keeps it, read into character/attribute cells: ANSI escapes over
// code page 437 (.ans) or raw cells (.bin), with the SAUCE record and the ^Z end tolerated.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ArtCells {
  int columns = 0;
  int rows = 0;
  std::vector<std::uint8_t> cells;  // rows x columns x (character, attribute)
};

// The SAUCE record at the end of a file, if there is one.
struct SauceInfo {
  std::uint8_t data_type = 0;  // 1 = character art
  std::uint8_t file_type = 0;  // with type 1: 0 plain text, 1 ANSi ...
  std::uint16_t width = 0;     // TInfo1: columns, 0 if not given
  std::uint16_t height = 0;    // TInfo2: lines, 0 if not given
  std::size_t data_size = 0;   // bytes before the ^Z, comment block and record
};
std::optional<SauceInfo> read_sauce(std::span<const std::uint8_t> file);

// Both return an empty string on success, else a message that says what is wrong. The art
// must be exactly columns x rows; ANSI text wraps at `columns`.
std::string parse_ansi_art(std::span<const std::uint8_t> file, int columns, int rows,
                           ArtCells& out);
std::string parse_binary_art(std::span<const std::uint8_t> file, int columns, int rows,
                             ArtCells& out);
