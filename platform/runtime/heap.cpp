// First-fit paragraph heap; see heap.h.
#include "platform/runtime/heap.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "platform/machine.h"

namespace {
// A live block among red zones: the paragraph before it is a guard, and so are the rest of
// its last paragraph and one paragraph more.
struct GuardedBlock {
  // In bytes as asked for, not rounded up, so the guard can begin right behind the last byte.
  std::uint32_t size;
  std::string owner;
};

// The heap manager's own record, as a run-time library keeps it beside the program.
struct Heap {
  // Ranges neither overlap nor touch: insert_free joins neighbours, and heap_alloc leaves only the
  // upper rest of a range.
  std::map<std::uint32_t, std::uint32_t> free;  // first paragraph -> paragraph count
  std::uint32_t end = HEAP_FIRST_SEGMENT;       // the paragraph after the heap
  bool red_zones = false;
  std::map<std::uint32_t, GuardedBlock> guarded;  // first paragraph of the caller's bytes
};
Heap the_heap;

Heap& heap() {
  return the_heap;
}

// Rounds up: 16 bytes take 1 paragraph and 17 take 2. Size 0 gives 0, so callers raise the result
// to at least 1 to give each block its own address.
std::uint32_t paragraphs(std::uint32_t size) {
  return (size + 15) / 16;
}

// Puts a range back and joins it with a free range that ends where it begins and one that begins
// where it ends. With 100+4 and 108+2 free, returning 104+4 leaves the single range 100+10.
void insert_free(Heap& h, std::uint32_t first, std::uint32_t count) {
  auto next = h.free.lower_bound(first);
  if (next != h.free.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == first) {
      first = prev->first;
      count += prev->second;
      h.free.erase(prev);
    }
  }
  if (next != h.free.end() && first + count == next->first) {
    count += next->second;
    h.free.erase(next);
  }
  h.free[first] = count;
}

// The bytes from the end of the block to the end of the extra guard paragraph. For 20 bytes: 2
// paragraphs and 1 more are 48 bytes, so 28 are guard.
std::uint32_t guard_after(std::uint32_t size) {
  return (std::max<std::uint32_t>(paragraphs(size), 1) + 1) * 16 - size;
}

std::string block_name(std::uint32_t first, std::uint32_t size) {
  char at[16];
  std::snprintf(at, sizeof at, "%04X:0000", static_cast<unsigned>(first));
  return "the heap block of " + std::to_string(size) + " bytes at " + at;
}

void check_block(std::uint32_t first, const GuardedBlock& block, std::string_view when) {
  const std::uint8_t* bytes = machine().host_ptr(first * 16);
  if (auto damage = red_zone_damage({bytes - RED_ZONE_SIZE, RED_ZONE_SIZE},
                                    {bytes + block.size, guard_after(block.size)})) {
    report_red_zone(block_name(first, block.size) + " owned by " + block.owner + " was " + *damage +
                    ", found " + std::string(when));
  }
}
}  // namespace

// With no free range left, heap_alloc returns nil until heap_init is called again.
void heap_release() {
  Heap& h = heap();
  h.free = {};
  h.guarded = {};
  h.end = HEAP_FIRST_SEGMENT;
}

void heap_init(std::uint32_t size_kib) {
  heap_release();
  Heap& h = heap();
  h.red_zones = red_zones_wanted();
  std::uint32_t first = HEAP_FIRST_SEGMENT;
  // A KiB is 64 paragraphs. The heap is cut off where graphics memory begins, however much is
  // asked for.
  std::uint32_t last = std::min<std::uint32_t>(first + size_kib * 64, GRAPHICS_SEGMENT);
  h.end = std::max(first, last);
  if (last > first) h.free[first] = last - first;
}

FarPtr heap_alloc(std::uint32_t size, SourcePlace where) {
  Heap& h = heap();
  const std::uint32_t zones = h.red_zones ? 2 : 0;  // paragraphs: the guard before, and after
  std::uint32_t need = std::max<std::uint32_t>(paragraphs(size), 1) + zones;
  // The map is in address order, so the lowest range that is large enough is taken. A request for
  // 20 bytes needs 2 paragraphs, or 4 with red zones.
  for (auto it = h.free.begin(); it != h.free.end(); ++it) {
    if (it->second < need) continue;
    std::uint32_t first = it->first;
    std::uint32_t left = it->second - need;
    h.free.erase(it);
    if (left > 0) h.free[first + need] = left;
    if (h.red_zones) {
      // The first paragraph taken is the front guard; the caller's block, and its key in
      // `guarded`, start one further on.
      ++first;
      std::uint8_t* bytes = machine().host_ptr(first * 16);
      fill_red_zones({bytes - RED_ZONE_SIZE, RED_ZONE_SIZE}, {bytes + size, guard_after(size)});
      h.guarded[first] = GuardedBlock{size, memory_owner_text(where)};
    }
    return FarPtr{0, static_cast<std::uint16_t>(first)};
  }
  return NIL_PTR;
}

void heap_free(FarPtr block, std::uint32_t size) {
  if (block.is_nil()) return;
  Heap& h = heap();
  std::uint32_t first = block.linear() / 16;
  // Without red zones no sizes are recorded, so the caller must pass the size it allocated:
  // another one would free too much or too little.
  std::uint32_t count = std::max<std::uint32_t>(paragraphs(size), 1);
  if (h.red_zones) {
    const auto it = h.guarded.find(first);
    // The division above drops the offset within a paragraph, so a pointer into a block's first
    // paragraph would find its entry; only the exact start is accepted.
    if (it == h.guarded.end() || block.linear() % 16 != 0) {
      // Freeing it would hand out memory that is in use (or free it twice): keep it.
      report_red_zone(block_name(first, size) + " is freed but was not allocated");
      return;
    }
    check_block(first, it->second, "when it was freed");
    if (it->second.size != size) {
      report_red_zone(block_name(first, it->second.size) + " owned by " + it->second.owner +
                      " is freed as " + std::to_string(size) + " bytes");
    }
    // Counts with the recorded size and both guards, so that exactly what heap_alloc took goes
    // back even if the caller named another size.
    count = std::max<std::uint32_t>(paragraphs(it->second.size), 1) + 2;
    h.guarded.erase(it);
    --first;
  }
  insert_free(h, first, count);
}

std::uint32_t heap_max_avail() {
  const Heap& h = heap();
  std::uint32_t best = 0;
  for (const auto& [first, count] : h.free) best = std::max(best, count);
  // The guards come out of the same range: with 10 paragraphs free, a block can have 8, which is
  // 128 bytes.
  if (h.red_zones) best = best > 2 ? best - 2 : 0;  // what a caller can still get
  return best * 16;
}

std::uint32_t heap_mem_avail() {
  std::uint32_t total = 0;
  for (const auto& [first, count] : heap().free) total += count;
  return total * 16;
}

FarPtr heap_used_top() {
  const Heap& h = heap();
  std::uint32_t top = h.end;
  if (!h.free.empty()) {
    auto last = std::prev(h.free.end());
    // Since free ranges are joined, looking at the last one is enough: if it reaches the end of
    // the heap, the used part stops where it begins.
    if (last->first + last->second == h.end) top = last->first;
  }
  return FarPtr{0, static_cast<std::uint16_t>(top)};
}

void heap_check_red_zones(std::string_view when) {
  const Heap& h = heap();
  // The check reads the guards from the machine's memory, so there must still be a machine.
  if (!h.red_zones || !has_machine()) return;
  for (const auto& [first, block] : h.guarded) check_block(first, block, when);
}

bool heap_block_holds(std::uint32_t linear, std::uint32_t size) {
  const Heap& h = heap();
  if (!h.red_zones) return true;
  const std::uint32_t heap_start = HEAP_FIRST_SEGMENT * 16, heap_end = GRAPHICS_SEGMENT * 16;
  if (linear + size <= heap_start || linear >= heap_end) return true;  // not heap memory
  // Finds the last live block that starts at or below the address; if there is none, the address
  // belongs to no block.
  auto it = h.guarded.upper_bound(linear / 16);
  if (it == h.guarded.begin()) return false;
  --it;
  const std::uint32_t start = it->first * 16;
  // The whole range must lie in the caller's own bytes. In a block of 20 bytes, 4 bytes at offset
  // 16 pass, while 8 there would reach the guard and fail.
  return linear >= start && linear + size <= start + it->second.size;
}
