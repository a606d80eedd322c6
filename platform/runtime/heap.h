// The program heap in conventional memory below A000h: first-fit blocks in 16-byte
// paragraphs, as a DOS program's heap manager keeps them. Exhaustion, the largest free
// block and 64 KiB page crossings therefore behave as on a PC.
#pragma once

#include <cstdint>

#include "platform/far_ptr.h"
#include "platform/runtime/red_zones.h"

class Machine;

constexpr std::uint16_t HEAP_FIRST_SEGMENT = 0x1000;  // below: vectors, BIOS data, DOS, the program

void install_heap(Machine& m, std::uint32_t size_kib);
// NIL_PTR when no free block is large enough. Blocks start on a paragraph (offset 0). With
// red zones (red_zones.h) each block gets guards, named after `where` and the current owner.
FarPtr heap_alloc(std::uint32_t size, SourcePlace where = SourcePlace::here());
void heap_free(FarPtr block, std::uint32_t size);
// Whether `size` bytes at `linear` lie inside one live block, when red zones keep count;
// memory outside the heap, and any address without red zones, passes.
bool heap_block_holds(std::uint32_t linear, std::uint32_t size);
std::uint32_t heap_max_avail();  // largest free block in bytes
std::uint32_t heap_mem_avail();  // all free bytes
