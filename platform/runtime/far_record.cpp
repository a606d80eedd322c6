// The bounds check of record views; see far_record.h.
#include "platform/runtime/far_record.h"

#include <cstdio>
#include <string>

#include "platform/runtime/heap.h"
#include "platform/runtime/red_zones.h"

void check_far_view(FarPtr p, std::size_t size) {
  const std::uint32_t at = p.linear();
  // A record ending exactly at the end of memory passes. The heap is asked only once the range
  // fits, and it accepts addresses outside its own area, or any without red zones.
  if (at + size > MEMORY_SIZE || !heap_block_holds(at, static_cast<std::uint32_t>(size))) {
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%04X", p.segment, p.offset);
    report_red_zone("a record of " + std::to_string(size) + " bytes at " + where +
                    " lies outside the memory it was given");
  }
}
