// First-fit paragraph heap; see heap.h.
#include "platform/runtime/heap.h"

#include <algorithm>
#include <map>

#include "platform/machine.h"

namespace {
// The heap manager's own record, as a run-time library keeps it beside the program.
struct Heap {
  std::map<std::uint32_t, std::uint32_t> free;  // first paragraph -> paragraph count
  std::uint32_t end = HEAP_FIRST_SEGMENT;       // the paragraph after the heap
};
Heap the_heap;

Heap& heap() {
  return the_heap;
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
}  // namespace

void heap_init(std::uint32_t size_kib) {
  Heap& h = heap();
  h.free.clear();
  std::uint32_t first = HEAP_FIRST_SEGMENT;
  std::uint32_t last = std::min<std::uint32_t>(first + size_kib * 64, GRAPHICS_SEGMENT);
  h.end = std::max(first, last);
  if (last > first) h.free[first] = last - first;
}

FarPtr heap_alloc(std::uint32_t size) {
  Heap& h = heap();
  std::uint32_t need = std::max<std::uint32_t>(paragraphs(size), 1);
  for (auto it = h.free.begin(); it != h.free.end(); ++it) {
    if (it->second < need) continue;
    std::uint32_t first = it->first;
    std::uint32_t left = it->second - need;
    h.free.erase(it);
    if (left > 0) h.free[first + need] = left;
    return FarPtr{0, static_cast<std::uint16_t>(first)};
  }
  return NIL_PTR;
}

void heap_free(FarPtr block, std::uint32_t size) {
  if (block.is_nil()) return;
  insert_free(heap(), block.linear() / 16, std::max<std::uint32_t>(paragraphs(size), 1));
}

std::uint32_t heap_max_avail() {
  std::uint32_t best = 0;
  for (const auto& [first, count] : heap().free) best = std::max(best, count);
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
    if (last->first + last->second == h.end) top = last->first;
  }
  return FarPtr{0, static_cast<std::uint16_t>(top)};
}
