// Sample and buffer memory: conventional blocks with a size header, and an EMS allocator
// that packs blocks into 64 KiB handles mapped through the page frame, with a save/restore
// bracket and a small mapping cache for interrupt time.
#pragma once

#include <cstdint>

#include "platform/far_ptr.h"
#include "platform/runtime/red_zones.h"
#include "sound/status.h"

namespace sound {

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

void memory_init();  // unit initialisation: clears ems_present and the EMS state

// Ends the program ("Not enough conventional memory!", exit code 8) when the heap cannot
// hold the block.
[[nodiscard]] Status mem_alloc(std::uint16_t size, FarPtr& address,
                               SourcePlace where = SourcePlace::here());
[[nodiscard]] Status mem_free(FarPtr address);

[[nodiscard]] Status ems_detect(std::uint16_t& found);
std::uint32_t ems_free_bytes();
void ems_require(std::uint32_t bytes);  // ends the program when less EMS is free
FarPtr ems_first_handle();              // the handle list, for inspection
[[nodiscard]] Status ems_alloc(std::uint16_t size, FarPtr& block,
                               SourcePlace where = SourcePlace::here());
[[nodiscard]] Status ems_free(FarPtr block);
[[nodiscard]] Status ems_map(FarPtr block, FarPtr& address);
[[nodiscard]] Status ems_save_map();
[[nodiscard]] Status ems_restore_map();
[[nodiscard]] Status ems_cache_on();
[[nodiscard]] Status ems_cache_off();
[[nodiscard]] Status ems_free_all();

}  // namespace sound
