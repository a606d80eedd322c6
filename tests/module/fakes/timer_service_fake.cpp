// Stand-in for the timer service while it is not part of the build: it only remembers the
// tick routine, which tests call themselves.
#include "sound/timer_service.h"

namespace {
TimerTickCallback tick_callback = nullptr;
}

Status timer_init() {
  return 0;
}
Status timer_restore() {
  return 0;
}
Status timer_start_music(TimerPreCallback, TimerMixCallback) {
  return 0;
}
Status timer_stop_music() {
  return 0;
}
Status timer_set_tick_callback(TimerTickCallback routine) {
  tick_callback = routine;
  return 0;
}
Status timer_clear_tick_callback() {
  tick_callback = nullptr;
  return 0;
}
