// The program heap in conventional memory below A000h: first-fit blocks in 16-byte
// paragraphs, as a DOS program's heap manager keeps them. Exhaustion, the largest free
// block and 64 KiB page crossings therefore behave as on a PC.
#pragma once

#include <cstdint>

#include "platform/far_ptr.h"

constexpr std::uint16_t HEAP_FIRST_SEGMENT = 0x1000;  // below: vectors, BIOS data, DOS, the program

// Starts with one free block of size_kib (up to A000h); part of the run time's start.
void heap_init(std::uint32_t size_kib);
// NIL_PTR when no free block is large enough. Blocks start on a paragraph (offset 0).
FarPtr heap_alloc(std::uint32_t size);
void heap_free(FarPtr block, std::uint32_t size);
std::uint32_t heap_max_avail();  // largest free block in bytes
std::uint32_t heap_mem_avail();  // all free bytes
FarPtr heap_used_top();          // the paragraph after the highest block in use
