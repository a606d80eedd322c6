// The program heap in conventional memory below A000h: first-fit blocks in 16-byte
// paragraphs, as a DOS program's heap manager keeps them. Exhaustion, the largest free
// block and 64 KiB page crossings therefore behave as on a PC.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/far_ptr.h"
#include "platform/runtime/red_zones.h"

constexpr std::uint16_t HEAP_FIRST_SEGMENT = 0x1000;  // below: vectors, BIOS data, DOS, the program

// Starts with one free block of size_kib (up to A000h); part of the run time's start. Red
// zones (red_zones.h) are chosen here for the whole run.
void heap_init(std::uint32_t size_kib);
// Ends the heap with the program: the manager's own records go back to the host, so a
// program that has ended holds nothing; heap_init starts a new one.
void heap_release();
// NIL_PTR when no free block is large enough. Blocks start on a paragraph (offset 0). With
// red zones each block gets guards, named after `where` and the current owner.
FarPtr heap_alloc(std::uint32_t size, SourcePlace where = SourcePlace::here());
void heap_free(FarPtr block, std::uint32_t size);
std::uint32_t heap_max_avail();  // largest free block in bytes
std::uint32_t heap_mem_avail();  // all free bytes
FarPtr heap_used_top();          // the paragraph after the highest block in use

// With red zones: checks the guards of every live block (the run time does at exit).
void heap_check_red_zones(std::string_view when);
// Whether `size` bytes at `linear` lie inside one live block, when red zones keep count;
// memory outside the heap, and any address without red zones, passes.
bool heap_block_holds(std::uint32_t linear, std::uint32_t size);
