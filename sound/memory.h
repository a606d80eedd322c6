// Sample and buffer memory: conventional blocks with a size header, and an EMS allocator
// that packs blocks into 64 KiB handles mapped through the page frame, with a save/restore
// bracket and a small mapping cache for interrupt time.
#pragma once

#include <cstdint>

#include "platform/far_ptr.h"
#include "sound/sound_device.h"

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

extern std::uint16_t ems_present;

void memory_init();  // unit initialisation: clears ems_present and the EMS state

Status mem_alloc(std::uint16_t size, FarPtr& address);
Status mem_free(FarPtr address);

Status ems_detect(std::uint16_t& found);
std::uint32_t ems_free_bytes();
void ems_require(std::uint32_t bytes);
Status ems_alloc(std::uint16_t size, FarPtr& block);
Status ems_free(FarPtr block);
Status ems_map(FarPtr block, FarPtr& address);
Status ems_save_map();
Status ems_restore_map();
Status ems_cache_on();
Status ems_cache_off();
Status ems_free_all();
