// The EMS block allocator: variable-sized blocks packed first-fit into 64 KiB handles of
// four pages. Logical page k of a handle always goes to physical page k, so a block is seen
// at frame:offset once mapped. At interrupt time a small cache per physical page skips
// mappings that are already in place, and the caller brackets the pass with save/restore.
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/far_record.h"
#include "platform/runtime/fatal_exit.h"
#include "platform/runtime/red_zones.h"
#include "sound/memory.h"

namespace sound {

// Shares out expanded memory and keeps the bookkeeping on the ordinary heap: a list of handle
// records, each with a list of block records in offset order. The pointer ems_alloc returns names
// a block's record; ems_map turns it into an address in the page frame. memory_init resets the
// state, and ems_detect must find the driver and store the frame and save buffer before blocks are
// mapped. It reports through its argument and leaves ems_present alone. ems_free_all gives
// everything back at the end.
std::uint16_t ems_present = 0;

namespace {

constexpr int EXIT_NO_EXPANDED_MEMORY = 1;
constexpr std::uint8_t EMS_INTERRUPT = 0x67;
constexpr std::array<char, 8> EMS_DEVICE_NAME{'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
constexpr std::uint16_t DEVICE_NAME_OFFSET = 0x0A;
constexpr std::uint16_t PAGE_BYTES = 16384;
constexpr std::uint16_t PAGES_PER_HANDLE = 4;
constexpr std::uint16_t LAST_PHYSICAL_PAGE = 3;

// With red zones a block's record covers its guards as well: `guard` bytes before and after
// the caller's `size` bytes, which start at the record's offset + guard.
struct GuardedEmsBlock {
  std::uint16_t size;
  std::uint16_t guard;
  std::string owner;
};

struct EmsState {
  std::uint16_t page_frame = 0;
  FarPtr save_buffer;
  FarPtr handles;  // first EmsHandle
  std::uint16_t cache_on = 0;
  std::array<std::uint16_t, 4> cache{};
  bool red_zones = false;
  std::map<std::uint32_t, GuardedEmsBlock> guarded;  // by the block record's address
};
EmsState ems;

// Calls the driver; the result is its status moved to the high byte.
Status ems_call(Regs& r) {
  machine().int86(EMS_INTERRUPT, r);
  return static_cast<Status>(r.ah() << 8);
}

EmsHandle& handle_at(FarPtr p) {
  return far_record<EmsHandle>(p);
}
EmsBlock& block_at(FarPtr p) {
  return far_record<EmsBlock>(p);
}

Status allocate_block(std::uint16_t size, FarPtr& block);
Status map_pages(FarPtr b, FarPtr& address);
void guard_block(FarPtr b, std::uint16_t size, std::uint16_t guard, std::string owner);
bool unguard_block(FarPtr b, std::string_view when);

// The block comes back marked used and without neighbours; the caller links it into the list.
Status new_block(FarPtr& out, std::uint16_t offset, std::uint16_t size, FarPtr owner) {
  if (Status s = mem_alloc(sizeof(EmsBlock), out); s != 0) return s;
  block_at(out) = EmsBlock{offset, size, NIL_PTR, NIL_PTR, 1, owner};
  return 0;
}

// Unlinks the handle, gives its pages back to the driver and frees its record.
Status release_handle(FarPtr h) {
  EmsHandle& handle = handle_at(h);
  Regs r;
  r.ax = 0x4500;
  r.dx = handle.handle;
  // The driver is asked first, so a refusal leaves the list unchanged. Block records are not freed
  // here; that is left to the caller.
  if (Status s = ems_call(r); s != 0) return s;
  if (handle.previous.is_nil())
    ems.handles = handle.next;
  else
    handle_at(handle.previous).next = handle.next;
  if (!handle.next.is_nil()) handle_at(handle.next).previous = handle.previous;
  return mem_free(h);
}

void merge_free_blocks(EmsHandle& handle) {
  for (FarPtr b = handle.first_block; !b.is_nil(); b = block_at(b).next) {
    EmsBlock& block = block_at(b);
    if (block.used != 0) continue;
    while (!block.next.is_nil() && block_at(block.next).used == 0) {
      FarPtr absorbed = block.next;
      EmsBlock& next = block_at(absorbed);
      block.size = static_cast<std::uint16_t>(block.size + next.size);
      block.next = next.next;
      if (!next.next.is_nil()) block_at(next.next).previous = b;
      (void)mem_free(absorbed);
    }
  }
}

// A new handle of four pages at the end of the list, holding one used block at offset 0.
Status new_handle(std::uint16_t size, FarPtr& block) {
  FarPtr h;
  if (Status s = mem_alloc(sizeof(EmsHandle), h); s != 0) return s;
  Regs r;
  r.ax = 0x4300;
  r.bx = PAGES_PER_HANDLE;
  if (Status s = ems_call(r); s != 0) {
    (void)mem_free(h);
    return s;
  }
  handle_at(h) = EmsHandle{r.dx, NIL_PTR, NIL_PTR, NIL_PTR};
  FarPtr first;
  if (Status s = new_block(first, 0, size, h); s != 0) {
    Regs free_regs;
    free_regs.ax = 0x4500;
    free_regs.dx = r.dx;
    ems_call(free_regs);
    (void)mem_free(h);
    return s;
  }
  handle_at(h).first_block = first;
  if (ems.handles.is_nil()) {
    ems.handles = h;
  } else {
    FarPtr last = ems.handles;
    while (!handle_at(last).next.is_nil()) last = handle_at(last).next;
    handle_at(last).next = h;
    handle_at(h).previous = last;
  }
  block = first;
  return 0;
}

}  // namespace

void memory_init() {
  ems_present = 0;
  ems = EmsState{};
  ems.red_zones = red_zones_wanted();
}

Status ems_detect(std::uint16_t& found) {
  FarPtr vector = dos_get_vector(EMS_INTERRUPT);
  std::uint32_t name = FarPtr{DEVICE_NAME_OFFSET, vector.segment}.linear();
  for (std::size_t i = 0; i < EMS_DEVICE_NAME.size(); ++i) {
    if (machine().read8(name + static_cast<std::uint32_t>(i)) !=
        static_cast<std::uint8_t>(EMS_DEVICE_NAME[i])) {
      found = 0;
      return 0;
    }
  }
  Regs r;
  r.ax = 0x4000;
  if (Status s = ems_call(r); s != 0) return s;
  r = Regs{};
  r.ax = 0x4100;
  if (Status s = ems_call(r); s != 0) return s;
  std::uint16_t frame = r.bx;
  r = Regs{};
  r.ax = 0x4E03;
  if (Status s = ems_call(r); s != 0) return s;
  FarPtr save_buffer;
  if (Status s = mem_alloc(r.al(), save_buffer); s != 0) return s;
  const bool red_zones = ems.red_zones;
  ems = EmsState{};
  ems.red_zones = red_zones;
  ems.page_frame = frame;
  ems.save_buffer = save_buffer;
  found = 1;
  return 0;
}

std::uint32_t ems_free_bytes() {
  Regs r;
  r.ax = 0x4200;
  // A driver error counts as no free memory, so ems_require ends the program for any request above
  // 0.
  if (ems_call(r) != 0) return 0;
  return std::uint32_t{r.bx} * PAGE_BYTES;
}

void ems_require(std::uint32_t bytes) {
  if (ems_free_bytes() < bytes) fatal_exit("Not enough expanded memory!", EXIT_NO_EXPANDED_MEMORY);
}

FarPtr ems_first_handle() {
  return ems.handles;
}

Status ems_alloc(std::uint16_t size, FarPtr& block, SourcePlace where) {
  if (!ems.red_zones) return allocate_block(size, block);
  // The guards shrink for blocks near 64 KiB so that the whole still fits one handle.
  const auto guard =
      static_cast<std::uint16_t>(std::min<std::uint32_t>(RED_ZONE_SIZE, (0xFFFFu - size) / 2));
  if (Status s = allocate_block(static_cast<std::uint16_t>(size + 2 * guard), block); s != 0)
    return s;
  guard_block(block, size, guard, memory_owner_text(where));
  return 0;
}

namespace {
Status allocate_block(std::uint16_t size, FarPtr& block) {
  block = NIL_PTR;
  for (FarPtr h = ems.handles; !h.is_nil(); h = handle_at(h).next) {
    FarPtr last = NIL_PTR;
    for (FarPtr b = handle_at(h).first_block; !b.is_nil(); b = block_at(b).next) {
      last = b;
      EmsBlock& candidate = block_at(b);
      if (candidate.used != 0 || candidate.size < size) continue;
      if (candidate.size > size) {
        FarPtr rest;
        std::uint16_t rest_offset = static_cast<std::uint16_t>(candidate.offset + size);
        std::uint16_t rest_size = static_cast<std::uint16_t>(candidate.size - size);
        if (Status s = new_block(rest, rest_offset, rest_size, h); s != 0) return s;
        EmsBlock& tail = block_at(rest);
        tail.used = 0;
        tail.previous = b;
        tail.next = candidate.next;
        if (!candidate.next.is_nil()) block_at(candidate.next).previous = rest;
        candidate.next = rest;
        candidate.size = size;
      }
      candidate.used = 1;
      block = b;
      return 0;
    }
    if (last.is_nil()) continue;
    const EmsBlock& tail = block_at(last);
    // 16-bit arithmetic: a handle filled to its end has no room left.
    std::uint16_t end = static_cast<std::uint16_t>(tail.offset + tail.size);
    std::uint16_t room = static_cast<std::uint16_t>(0 - end);
    if (end != 0 && room >= size) {
      FarPtr appended;
      if (Status s = new_block(appended, end, size, h); s != 0) return s;
      block_at(appended).previous = last;
      block_at(last).next = appended;
      block = appended;
      return 0;
    }
  }
  return new_handle(size, block);
}
}  // namespace

Status ems_free(FarPtr b) {
  if (b.is_nil()) return 1;
  if (ems.red_zones && !unguard_block(b, "when it was freed")) {
    report_red_zone("an EMS block record at " + std::to_string(b.linear()) +
                    " is freed but was not allocated");
    return 1;
  }
  EmsBlock& block = block_at(b);
  FarPtr h = block.owner;
  EmsHandle& handle = handle_at(h);
  if (!block.next.is_nil()) {
    block.used = 0;
    merge_free_blocks(handle);
  } else if (!block.previous.is_nil()) {
    block_at(block.previous).next = NIL_PTR;
    (void)mem_free(b);
  } else {
    if (Status s = release_handle(h); s != 0) return s;
    return mem_free(b);
  }
  FarPtr first = handle.first_block;
  if (block_at(first).next.is_nil() && block_at(first).used == 0) {
    if (Status s = release_handle(h); s != 0) return s;
    (void)mem_free(first);
  }
  return 0;
}

Status ems_map(FarPtr b, FarPtr& address) {
  if (Status s = map_pages(b, address); s != 0) return s;
  if (ems.red_zones) {
    const auto it = ems.guarded.find(b.linear());
    if (it != ems.guarded.end())
      address.offset = static_cast<std::uint16_t>(address.offset + it->second.guard);
  }
  return 0;
}

namespace {
// Maps every page the block touches (and the page holding the byte after it); the address
// is that of the block's first byte, guards included.
Status map_pages(FarPtr b, FarPtr& address) {
  const EmsBlock& block = block_at(b);
  std::uint16_t handle = handle_at(block.owner).handle;
  std::uint32_t first = block.offset / PAGE_BYTES;
  std::uint32_t last = (std::uint32_t{block.offset} + block.size) / PAGE_BYTES;
  if (last > LAST_PHYSICAL_PAGE) last = LAST_PHYSICAL_PAGE;
  for (std::uint32_t k = first; k <= last; ++k) {
    if (ems.cache_on != 0) {
      if (ems.cache[k] == handle) continue;
      ems.cache[k] = handle;
    }
    Regs r;
    r.ax = static_cast<std::uint16_t>(0x4400 | k);
    r.bx = static_cast<std::uint16_t>(k);
    r.dx = handle;
    if (Status s = ems_call(r); s != 0) return s;
  }
  address = FarPtr{block.offset, ems.page_frame};
  return 0;
}

std::string ems_block_name(const EmsBlock& block, const GuardedEmsBlock& guarded) {
  char at[8];
  std::snprintf(at, sizeof at, "%04X", static_cast<unsigned>(block.offset + guarded.guard));
  return "the EMS block of " + std::to_string(guarded.size) + " bytes at offset " + at +
         " of handle " + std::to_string(handle_at(block.owner).handle);
}

// Fills or checks a block's guards through the page frame; the caller's mapping is put back.
void with_block_mapped(FarPtr b, const std::function<void(std::uint8_t*)>& work) {
  const bool saved = !ems.save_buffer.is_nil() && ems_save_map() == 0;
  const std::uint16_t cache_on = ems.cache_on;
  ems.cache_on = 0;
  FarPtr address;
  if (map_pages(b, address) == 0) work(machine().host_ptr(address));
  ems.cache_on = cache_on;
  if (saved) (void)ems_restore_map();  // put back what was saved; nothing to do if it fails
}

void guard_block(FarPtr b, std::uint16_t size, std::uint16_t guard, std::string owner) {
  ems.guarded[b.linear()] = GuardedEmsBlock{size, guard, std::move(owner)};
  with_block_mapped(b, [&](std::uint8_t* bytes) {
    fill_red_zones({bytes, guard}, {bytes + guard + size, guard});
  });
}

// Checks and forgets the block's guards; false when the block has none on record.
bool unguard_block(FarPtr b, std::string_view when) {
  const auto it = ems.guarded.find(b.linear());
  if (it == ems.guarded.end()) return false;
  const GuardedEmsBlock g = it->second;
  ems.guarded.erase(it);
  with_block_mapped(b, [&](std::uint8_t* bytes) {
    if (auto damage = red_zone_damage({bytes, g.guard}, {bytes + g.guard + g.size, g.guard})) {
      report_red_zone(ems_block_name(block_at(b), g) + " owned by " + g.owner + " was " + *damage +
                      ", found " + std::string(when));
    }
  });
  return true;
}
}  // namespace

// There is one buffer, so saves do not nest: a second save before the restore overwrites the
// first.
Status ems_save_map() {
  Regs r;
  r.ax = 0x4E00;
  r.es = ems.save_buffer.segment;
  r.di = ems.save_buffer.offset;
  return ems_call(r);
}

Status ems_restore_map() {
  Regs r;
  r.ax = 0x4E01;
  r.ds = ems.save_buffer.segment;
  r.si = ems.save_buffer.offset;
  return ems_call(r);
}

Status ems_cache_on() {
  ems.cache_on = 1;
  // Mappings made while the cache was off are not recorded in it, so old entries may be stale.
  // Clearing them makes the first use of each page call the driver.
  ems.cache.fill(EMS_NOT_CACHED);
  return 0;
}

Status ems_cache_off() {
  ems.cache_on = 0;
  return 0;
}

Status ems_free_all() {
  while (!ems.handles.is_nil()) {
    FarPtr used = NIL_PTR;
    for (FarPtr b = handle_at(ems.handles).first_block; !b.is_nil(); b = block_at(b).next) {
      if (block_at(b).used != 0) {
        used = b;
        break;
      }
    }
    if (used.is_nil()) break;
    if (Status s = ems_free(used); s != 0) return s;
  }
  if (!ems.save_buffer.is_nil()) (void)mem_free(ems.save_buffer);
  ems.save_buffer = NIL_PTR;
  return 0;
}

}  // namespace sound
