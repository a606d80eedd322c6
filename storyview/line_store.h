// The viewer's line store: the lines of a text file, each in its own 256-byte heap block as
// a length-prefixed string, numbered from 1. The view needs a screenful and one line above
// it, so a shorter file is topped up with empty lines; a longer one than the store holds is
// read up to its capacity.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/far_ptr.h"
#include "platform/runtime/text_file.h"

namespace storyview {

constexpr int LINE_STORE_CAPACITY = 1028;
constexpr int LINE_STORE_MINIMUM = 26;  // 25 rows on screen and the line above them
constexpr std::uint32_t LINE_BLOCK_SIZE = 256;
constexpr std::uint16_t READ_BUFFER_SIZE = 8192;
constexpr int RUN_ERROR_HEAP_OVERFLOW = 203;

struct LineStore {
  FarPtr blocks[LINE_STORE_CAPACITY + 1] = {};  // entry 0 unused
  int lines_read = 0;                           // lines taken from the file
  int count = 0;  // lines the view uses: lines_read, at least LINE_STORE_MINIMUM
};

extern LineStore line_store;

// A 256-byte heap block, or the run-time error 203 when the heap is exhausted.
FarPtr alloc_line_block();
// Fills the store from the file, which is left open for reading in `file`.
void read_line_store(TextFile& file, std::string_view file_name, FarPtr buffer);
// Line k (1..count) as a length-prefixed string.
std::span<const std::uint8_t> store_line(int k);
void line_store_init();

}  // namespace storyview
