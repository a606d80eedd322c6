// Sample and buffer memory: conventional blocks with a size header, and an EMS allocator
// that packs blocks into 64 KiB handles mapped through the page frame, with a save/restore
// bracket and a small mapping cache for interrupt time.
#pragma once

#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>

#include "platform/far_ptr.h"
#include "platform/machine.h"
#include "platform/runtime/red_zones.h"
#include "sound/sound_device.h"

// Reports (red_zones.h) a host view of `size` bytes at `p` that leaves the PC's memory or the
// heap block it points into.
void check_far_view(FarPtr p, std::size_t size);

// A plain record in conventional memory, reached through its far pointer. Heap blocks start
// 4 bytes past a paragraph, so records with 4-byte fields stay aligned.
// In debug builds the view is bounds-checked: it must not run off the end of the 1 MiB and,
// with red zones, must lie inside one live heap block when it points into the heap.
template <class T>
T& far_record(FarPtr p) {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 4);
#ifndef NDEBUG
  check_far_view(p, sizeof(T));
#endif
  return *std::launder(reinterpret_cast<T*>(machine().host_ptr(p)));
}

// Records kept in conventional memory, reached through host pointers from far pointers.
struct EmsHandle {
  std::uint16_t handle;
  FarPtr first_block;
  FarPtr next;
  FarPtr previous;
};

struct EmsBlock {
  std::uint16_t offset;  // inside the handle's 64 KiB
  std::uint16_t size;
  FarPtr next;
  FarPtr previous;
  std::uint16_t used;
  FarPtr owner;  // EmsHandle
};

constexpr std::uint16_t MEM_BLOCK_HEADER = 4;      // size word and two spare bytes
constexpr std::uint16_t MEM_MAX_REQUEST = 65526;   // larger requests fail with status 1
constexpr std::uint32_t EMS_HANDLE_BYTES = 65536;  // four 16 KiB pages per handle
constexpr std::uint16_t EMS_NOT_CACHED = 0xFFFF;

extern std::uint16_t ems_present;

// Sets 80x25 colour text mode, writes the line to standard output and ends the program.
[[noreturn]] void fatal_exit(std::string_view line, int code);

void memory_init();  // unit initialisation: clears ems_present and the EMS state

// Ends the program ("Not enough conventional memory!", exit code 8) when the heap cannot
// hold the block.
Status mem_alloc(std::uint16_t size, FarPtr& address, SourcePlace where = SourcePlace::here());
Status mem_free(FarPtr address);

Status ems_detect(std::uint16_t& found);
std::uint32_t ems_free_bytes();
void ems_require(std::uint32_t bytes);  // ends the program when less EMS is free
FarPtr ems_first_handle();              // the handle list, for inspection
Status ems_alloc(std::uint16_t size, FarPtr& block, SourcePlace where = SourcePlace::here());
Status ems_free(FarPtr block);
Status ems_map(FarPtr block, FarPtr& address);
Status ems_save_map();
Status ems_restore_map();
Status ems_cache_on();
Status ems_cache_off();
Status ems_free_all();
