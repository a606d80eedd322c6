// The story's schedule while a caller is on the line. Every wait of the story ends its own
// length after the last one was due, so the time the door spends sending to the caller and
// watching the call inside a step is taken out of the next wait instead of added to it: the
// caller's story keeps the local screen's pace. A line slower than the story still sets the
// pace, since a wait already overdue ends at once and the schedule starts again from there.
#pragma once

#include "platform/clock.h"

namespace doorstory {

// The schedule starts now (the door has just started).
void story_pace_start();
// When the wait of `ms` after the last one should end; the schedule moves on to it.
VirtualTime story_pace_next(unsigned ms);
// Milliseconds from now until `due`, rounded to the nearest; 0 once it has passed.
unsigned story_pace_ms_until(VirtualTime due);

}  // namespace doorstory
