// A plain record in conventional memory, reached through its far pointer, as a program
// reaches its own data. Heap blocks start 4 bytes past a paragraph, so records with 4-byte
// fields stay aligned.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include "platform/far_ptr.h"
#include "platform/machine.h"

// Reports (red_zones.h) a host view of `size` bytes at `p` that runs off the end of the PC's
// memory or, with red zones, out of the heap block it points into.
void check_far_view(FarPtr p, std::size_t size);

// In debug builds the view is bounds-checked with check_far_view.
template <class T>
T& far_record(FarPtr p) {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 4);
#ifndef NDEBUG
  check_far_view(p, sizeof(T));
#endif
  return *std::launder(reinterpret_cast<T*>(machine().host_ptr(p)));
}
