// The timer service: takes over interrupt 8 and runs PIT channel 0 one-shot, re-armed every
// 11 931 counts (100 music events a second), keeping the BIOS time of day by chaining to the
// previous handler once per 65 536 counts. Each music event runs the pre-callback, then the
// mix callback again and again, calling the player's tick after every piece that ends a tick.
#pragma once

#include <cstdint>

#include "sound/sound_device.h"

using TimerPreCallback = Status (*)();
using TimerMixCallback = Status (*)(std::uint16_t& tick_flag);  // tick_flag 1: a tick ended
using TimerTickCallback = Status (*)();

Status timer_init();
Status timer_restore();
Status timer_start_music(TimerPreCallback pre_callback, TimerMixCallback mix_callback);
Status timer_stop_music();
Status timer_set_tick_callback(TimerTickCallback routine);
Status timer_clear_tick_callback();
