// Reading a text file into the line store; see line_store.h.
#include "storyview/line_store.h"

#include "platform/machine.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

namespace storyview {

LineStore line_store;

void line_store_init() {
  line_store = LineStore{};
}

FarPtr alloc_line_block() {
  FarPtr block = heap_alloc(LINE_BLOCK_SIZE);
  if (block.is_nil()) run_error(RUN_ERROR_HEAP_OVERFLOW);
  return block;
}

namespace {
// The span covers the whole block, length byte included, however short the line in it is.
std::span<std::uint8_t> block_bytes(FarPtr block) {
  return {machine().host_ptr(block), LINE_BLOCK_SIZE};
}
}  // namespace

void read_line_store(TextFile& file, std::string_view file_name, FarPtr buffer) {
  line_store = LineStore{};
  text_assign(file, file_name, buffer, READ_BUFFER_SIZE);
  text_reset(file);
  int n = 1;
  // The end of the file is tested only after a line is stored, so even an empty file gives one
  // line.
  do {
    FarPtr block = alloc_line_block();
    text_read_line(file, block_bytes(block));
    line_store.blocks[n] = block;
    ++n;
  } while (!text_eof(file) && n <= LINE_STORE_CAPACITY);
  // n is one past the last entry filled: a full store leaves it at 1029, giving 1028 lines.
  line_store.lines_read = n - 1;
  line_store.count = line_store.lines_read;
  if (line_store.count < LINE_STORE_MINIMUM) {
    // One blank block serves every missing entry: after 10 lines, entries 11 to 26 all point at
    // it, so writing through one would change them all.
    FarPtr empty = alloc_line_block();
    block_bytes(empty)[0] = 0;
    while (line_store.count < LINE_STORE_MINIMUM) line_store.blocks[++line_store.count] = empty;
  }
}

std::span<const std::uint8_t> store_line(int k) {
  return block_bytes(line_store.blocks[k]);
}

}  // namespace storyview
