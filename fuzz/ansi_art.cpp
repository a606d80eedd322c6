// Fuzz harness: a file read as ANSI art and as raw cells, at the sizes the programs use, and
// its SAUCE record.
#include "ansi_art.h"

#include <cstdlib>

#include "fuzz/harness.h"

int fuzz_ansi_art(std::span<const std::uint8_t> data) {
  if (const auto sauce = read_sauce(data); sauce && sauce->data_size > data.size()) std::abort();
  for (const int rows : {25, 64}) {
    ArtCells cells;
    if (parse_ansi_art(data, 80, rows, cells).empty() &&
        cells.cells.size() != static_cast<std::size_t>(80 * rows * 2)) {
      std::abort();
    }
    ArtCells raw;
    parse_binary_art(data, 80, rows, raw);
  }
  return 0;
}
