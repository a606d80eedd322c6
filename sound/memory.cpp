// Conventional-memory blocks for buffers, tables and sample copies: a heap block with the
// requested size in front, so mem_free needs only the address.
#include "sound/memory.h"

#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/red_zones.h"
#include "platform/runtime/runtime.h"

namespace {
constexpr int EXIT_NO_CONVENTIONAL_MEMORY = 8;

[[noreturn]] void out_of_conventional_memory(FarPtr& address) {
  address = NIL_PTR;
  fatal_exit("Not enough conventional memory!", EXIT_NO_CONVENTIONAL_MEMORY);
}
}  // namespace

void fatal_exit(std::string_view line, int code) {
  Regs r;
  r.ax = 0x0003;  // set video mode 3
  machine().int86(0x10, r);
  writeln_stdout(line);
  halt(code);
}

void check_far_view(FarPtr p, std::size_t size) {
  const std::uint32_t at = p.linear();
  if (at + size > MEMORY_SIZE || !heap_block_holds(at, static_cast<std::uint32_t>(size))) {
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%04X", p.segment, p.offset);
    report_red_zone("a record of " + std::to_string(size) + " bytes at " + where +
                    " lies outside the memory it was given");
  }
}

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
