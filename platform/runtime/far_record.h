// A plain record in conventional memory, reached through its far pointer, as a program
// reaches its own data. Heap blocks start 4 bytes past a paragraph, so records with 4-byte
// fields stay aligned.
#pragma once

#include <new>
#include <type_traits>

#include "platform/far_ptr.h"
#include "platform/machine.h"

template <class T>
T& far_record(FarPtr p) {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 4);
  return *std::launder(reinterpret_cast<T*>(machine().host_ptr(p)));
}
