// Stand-ins for the sound unit's memory and device globals while it is not part of the build:
// conventional blocks with the size header on the program heap, EMS blocks as plain heap
// blocks behind a small record, and the sound_device pointer.
#include <cstring>

#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "sound/memory.h"

SoundDevice* sound_device = nullptr;
std::uint16_t ems_present = 0;

void memory_init() {
  ems_present = 0;
}

Status mem_alloc(std::uint16_t size, FarPtr& address) {
  if (heap_max_avail() < size) {
    address = NIL_PTR;
    writeln_stdout("Not enough conventional memory!");
    halt(8);
  }
  if (size >= 65526) {
    address = NIL_PTR;
    return 1;
  }
  FarPtr block = heap_alloc(size + 4u);
  machine().write16(block.linear(), size);
  address = FarPtr{static_cast<std::uint16_t>(block.offset + 4), block.segment};
  return 0;
}

Status mem_free(FarPtr address) {
  if (address.is_nil()) return 1;
  FarPtr block{static_cast<std::uint16_t>(address.offset - 4), address.segment};
  heap_free(block, machine().read16(block.linear()) + 4u);
  return 0;
}

Status ems_detect(std::uint16_t& found) {
  found = ems_present;
  return 0;
}
std::uint32_t ems_free_bytes() {
  return 1u << 22;
}
void ems_require(std::uint32_t) {}
// The fake block record is the data's own address; mapping hands it back.
Status ems_alloc(std::uint16_t size, FarPtr& block) {
  return mem_alloc(size, block);
}
Status ems_free(FarPtr block) {
  return mem_free(block);
}
Status ems_map(FarPtr block, FarPtr& address) {
  address = block;
  return 0;
}
Status ems_save_map() {
  return 0;
}
Status ems_restore_map() {
  return 0;
}
Status ems_cache_on() {
  return 0;
}
Status ems_cache_off() {
  return 0;
}
Status ems_free_all() {
  return 0;
}
