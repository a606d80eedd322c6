// First-fit paragraph heap; see heap.h.
#include "platform/runtime/heap.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "platform/machine.h"
#include "platform/runtime/red_zones.h"

namespace {
// A live block among red zones: the paragraph before it and the bytes after it up to its
// last paragraph's end (at least one paragraph) are guards.
struct GuardedBlock {
  std::uint32_t size;
  std::string owner;
};

struct Heap {
  Machine* machine = nullptr;
  bool red_zones = false;
  std::map<std::uint32_t, std::uint32_t> free;    // first paragraph -> paragraph count
  std::map<std::uint32_t, GuardedBlock> guarded;  // first paragraph of the caller's bytes

  Heap(Machine& m, bool with_red_zones) : machine(&m), red_zones(with_red_zones) {}
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;
  ~Heap() {
    for (const auto& [first, block] : guarded) check(first, block, "at exit");
  }
  void check(std::uint32_t first, const GuardedBlock& block, std::string_view when) const;
};

Heap& heap() {
  return *machine().find_component<Heap>();
}

std::uint32_t paragraphs(std::uint32_t size) {
  return (size + 15) / 16;
}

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

// The guard after a block: the rest of its last paragraph and one paragraph more.
std::uint32_t guard_after(std::uint32_t size) {
  return (std::max<std::uint32_t>(paragraphs(size), 1) + 1) * 16 - size;
}

std::string block_name(std::uint32_t first, std::uint32_t size) {
  char at[16];
  std::snprintf(at, sizeof at, "%04X:0000", static_cast<unsigned>(first));
  return "the heap block of " + std::to_string(size) + " bytes at " + at;
}

void Heap::check(std::uint32_t first, const GuardedBlock& block, std::string_view when) const {
  const std::uint8_t* bytes = machine->host_ptr(first * 16);
  if (auto damage = red_zone_damage({bytes - RED_ZONE_SIZE, RED_ZONE_SIZE},
                                    {bytes + block.size, guard_after(block.size)})) {
    report_red_zone(block_name(first, block.size) + " owned by " + block.owner + " was " + *damage +
                    ", found " + std::string(when));
  }
}
}  // namespace

void install_heap(Machine& m, std::uint32_t size_kib) {
  Heap& h = m.emplace_component<Heap>(m, red_zones_wanted());
  std::uint32_t first = HEAP_FIRST_SEGMENT;
  std::uint32_t last = std::min<std::uint32_t>(first + size_kib * 64, GRAPHICS_SEGMENT);
  if (last > first) h.free[first] = last - first;
}

FarPtr heap_alloc(std::uint32_t size, SourcePlace where) {
  Heap& h = heap();
  const std::uint32_t zones = h.red_zones ? 2 : 0;  // paragraphs: the guard before, and after
  std::uint32_t need = std::max<std::uint32_t>(paragraphs(size), 1) + zones;
  for (auto it = h.free.begin(); it != h.free.end(); ++it) {
    if (it->second < need) continue;
    std::uint32_t first = it->first;
    std::uint32_t left = it->second - need;
    h.free.erase(it);
    if (left > 0) h.free[first + need] = left;
    if (h.red_zones) {
      ++first;
      std::uint8_t* bytes = h.machine->host_ptr(first * 16);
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
  std::uint32_t count = std::max<std::uint32_t>(paragraphs(size), 1);
  if (h.red_zones) {
    const auto it = h.guarded.find(first);
    if (it == h.guarded.end() || block.linear() % 16 != 0) {
      // Freeing it would hand out memory that is in use (or free it twice): keep it.
      report_red_zone(block_name(first, size) + " is freed but was not allocated");
      return;
    }
    h.check(first, it->second, "when it was freed");
    if (it->second.size != size) {
      report_red_zone(block_name(first, it->second.size) + " owned by " + it->second.owner +
                      " is freed as " + std::to_string(size) + " bytes");
    }
    count = std::max<std::uint32_t>(paragraphs(it->second.size), 1) + 2;
    h.guarded.erase(it);
    --first;
  }
  insert_free(h, first, count);
}

bool heap_block_holds(std::uint32_t linear, std::uint32_t size) {
  Heap* h = machine().find_component<Heap>();
  if (h == nullptr || !h->red_zones) return true;
  const std::uint32_t heap_start = HEAP_FIRST_SEGMENT * 16, heap_end = GRAPHICS_SEGMENT * 16;
  if (linear + size <= heap_start || linear >= heap_end) return true;  // not heap memory
  auto it = h->guarded.upper_bound(linear / 16);
  if (it == h->guarded.begin()) return false;
  --it;
  const std::uint32_t start = it->first * 16;
  return linear >= start && linear + size <= start + it->second.size;
}

std::uint32_t heap_max_avail() {
  const Heap& h = heap();
  std::uint32_t best = 0;
  for (const auto& [first, count] : h.free) best = std::max(best, count);
  if (h.red_zones) best = best > 2 ? best - 2 : 0;  // what a caller can still get
  return best * 16;
}

std::uint32_t heap_mem_avail() {
  std::uint32_t total = 0;
  for (const auto& [first, count] : heap().free) total += count;
  return total * 16;
}
