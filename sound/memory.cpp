// Conventional-memory blocks for buffers, tables and sample copies: a heap block with the
// requested size in front, so mem_free needs only the address.
#include "sound/memory.h"

#include "platform/machine.h"
#include "platform/runtime/fatal_exit.h"
#include "platform/runtime/heap.h"

namespace sound {

namespace {
constexpr int EXIT_NO_CONVENTIONAL_MEMORY = 8;

[[noreturn]] void out_of_conventional_memory(FarPtr& address) {
  address = NIL_PTR;
  fatal_exit("Not enough conventional memory!", EXIT_NO_CONVENTIONAL_MEMORY);
}
}  // namespace

Status mem_alloc(std::uint16_t size, FarPtr& address, SourcePlace where) {
  if (heap_max_avail() < size) out_of_conventional_memory(address);
  if (size >= MEM_MAX_REQUEST) {
    address = NIL_PTR;
    return 1;
  }
  FarPtr block = heap_alloc(std::uint32_t{size} + MEM_BLOCK_HEADER, where);
  // The largest free block can hold the size but not the header: still out of memory.
  if (block.is_nil()) out_of_conventional_memory(address);
  machine().write16(block.linear(), size);
  address = FarPtr{static_cast<std::uint16_t>(block.offset + MEM_BLOCK_HEADER), block.segment};
  return 0;
}

Status mem_free(FarPtr address) {
  if (address.is_nil()) return 1;
  FarPtr block{static_cast<std::uint16_t>(address.offset - MEM_BLOCK_HEADER), address.segment};
  heap_free(block, std::uint32_t{machine().read16(block.linear())} + MEM_BLOCK_HEADER);
  return 0;
}

}  // namespace sound
