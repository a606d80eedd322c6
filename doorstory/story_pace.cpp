// The story's schedule; see story_pace.h.
#include "doorstory/story_pace.h"

#include <algorithm>

#include "platform/machine.h"

namespace doorstory {

namespace {
VirtualTime last_due = 0;
}  // namespace

void story_pace_start() {
  last_due = machine().now();
}

VirtualTime story_pace_next(unsigned ms) {
  // With 1000 ms last due and a 25 ms wait, 1010 now gives 1025, but 1040 now gives 1040.
  last_due = std::max(last_due + VirtualTime{ms} * NS_PER_MS, machine().now());
  return last_due;
}

unsigned story_pace_ms_until(VirtualTime due) {
  VirtualTime now = machine().now();
  if (due <= now) return 0;
  // Half a millisecond added before dividing rounds: 1.5 ms gives 2, 1.4 gives 1.
  return static_cast<unsigned>((due - now + NS_PER_MS / 2) / NS_PER_MS);
}

}  // namespace doorstory
