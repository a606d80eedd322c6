// Interrupt 8 with the PIT in one-shot mode; see timer_service.h.
#include "sound/timer_service.h"

#include "platform/chips/pic_ports.h"
#include "platform/machine.h"
#include "platform/runtime/dos_calls.h"
#include "sound/memory.h"

namespace sound {

namespace {
constexpr std::uint8_t TIMER_VECTOR = 0x08;
constexpr std::uint16_t PIT_CONTROL = 0x43;
constexpr std::uint16_t PIT_CHANNEL0 = 0x40;
constexpr std::uint8_t PIT_CH0_MODE0_LOHI = 0x30;  // one-shot, low then high byte, binary
constexpr std::uint8_t PIT_CH0_MODE3_LOHI = 0x36;  // square wave, as the BIOS runs it
// A countdown that went negative is re-armed with this short count instead.
constexpr std::int32_t MIN_COUNTDOWN = 10;

enum class TimerEvent : std::uint16_t { none = 0, music = 1 };

struct TimerState {
  FarPtr previous_handler = NIL_PTR;
  std::uint32_t elapsed = 0;
  std::int32_t countdown = 0;
  std::uint32_t period = TIMER_MUSIC_PERIOD;
  TimerPreCallback pre = nullptr;
  TimerMixCallback mix = nullptr;
  TimerTickCallback tick = nullptr;
  TimerEvent next_event = TimerEvent::none;
  bool music_active = false;
  bool busy = false;
  Status error = 0;
};
TimerState timer;

void arm_pit(std::uint32_t count) {
  Machine& m = machine();
  m.out8(PIT_CONTROL, PIT_CH0_MODE0_LOHI);
  m.out8(PIT_CHANNEL0, static_cast<std::uint8_t>(count));
  m.out8(PIT_CHANNEL0, static_cast<std::uint8_t>(count >> 8));  // 0 stands for 65 536
}

void choose_next_event() {
  if (timer.music_active) {
    timer.next_event = TimerEvent::music;
    arm_pit(static_cast<std::uint32_t>(timer.countdown < 0 ? MIN_COUNTDOWN : timer.countdown));
  } else {
    timer.next_event = TimerEvent::none;
    arm_pit(0);
  }
}

void call_previous_handler(Regs& regs) {
  machine().call_far(timer.previous_handler, regs);
}

// One music pass: position, then mix and ticks until the mixer has nothing more to do. The
// first failing status stops all later passes.
Status music_pass() {
  Status status = timer.pre();
  if (status != 0) return status;
  bool ems = ems_present != 0;
  if (ems) {
    status = ems_save_map();
    if (status != 0) return status;
    (void)ems_cache_on();
  }
  for (;;) {
    std::uint16_t tick = 0;
    status = timer.mix(tick);
    if (status != 0 || tick != 1) break;
    if (timer.tick != nullptr) status = timer.tick();
    if (status != 0) break;
  }
  if (ems) {
    // The main program finds its own mapping again even after a failed pass.
    (void)ems_cache_off();
    Status restored = ems_restore_map();
    if (status == 0) status = restored;
  }
  return status;
}
}  // namespace

Status timer_init() {
  timer = TimerState{};
  timer.previous_handler = dos_get_vector(TIMER_VECTOR);
  dos_set_vector(TIMER_VECTOR, machine().install_native(timer_isr));
  arm_pit(0);
  return 0;
}

Status timer_restore() {
  Machine& m = machine();
  auto mode3 = [&] {
    m.out8(PIT_CONTROL, PIT_CH0_MODE3_LOHI);
    m.out8(PIT_CHANNEL0, 0);
    m.out8(PIT_CHANNEL0, 0);
  };
  mode3();
  dos_set_vector(TIMER_VECTOR, timer.previous_handler);
  mode3();
  return 0;
}

Status timer_start_music(TimerPreCallback pre, TimerMixCallback mix) {
  Machine& m = machine();
  bool saved_if = m.interrupt_flag();
  m.cli();
  timer.pre = pre;
  timer.mix = mix;
  timer.tick = nullptr;
  timer.period = TIMER_MUSIC_PERIOD;
  timer.countdown = static_cast<std::int32_t>(TIMER_MUSIC_PERIOD);
  timer.music_active = true;
  timer.busy = false;
  timer.error = 0;
  if (timer.next_event == TimerEvent::none) {
    timer.next_event = TimerEvent::music;
    arm_pit(TIMER_MUSIC_PERIOD);
    timer.elapsed = 0;
  }
  if (saved_if) m.sti();
  return 0;
}

Status timer_stop_music() {
  Machine& m = machine();
  bool saved_if = m.interrupt_flag();
  m.cli();
  timer.music_active = false;
  timer.next_event = TimerEvent::none;
  arm_pit(0);
  if (saved_if) m.sti();
  return 0;
}

Status timer_set_tick_callback(TimerTickCallback tick) {
  timer.tick = tick;
  return 0;
}

Status timer_clear_tick_callback() {
  timer.tick = nullptr;
  return 0;
}

Status timer_error() {
  return timer.error;
}
bool timer_busy() {
  return timer.busy;
}

// Natively there are no registers to save: the pass keeps nothing of the interrupted code.
void timer_isr(Regs& regs) {
  Machine& m = machine();
  if (timer.next_event == TimerEvent::none) {
    m.sti();
    arm_pit(0);
    call_previous_handler(regs);  // it sends the end of interrupt
    return;
  }
  if (timer.busy) {
    // A pass is still running: count the time and let it finish; no second pass.
    timer.elapsed += static_cast<std::uint32_t>(timer.countdown);
    timer.countdown = static_cast<std::int32_t>(timer.period);
    choose_next_event();
    m.sti();
    m.out8(PIC1_COMMAND, PIC_EOI);
    return;
  }
  timer.busy = true;
  if (timer.countdown >= 0) timer.elapsed += static_cast<std::uint32_t>(timer.countdown);
  timer.countdown = static_cast<std::int32_t>(timer.period);
  choose_next_event();
  m.sti();
  m.out8(PIC1_COMMAND, PIC_EOI);
  if (timer.music_active && timer.error == 0) timer.error = music_pass();
  timer.busy = false;
  m.sti();
  while (timer.elapsed >= TIMER_BIOS_PERIOD) {
    timer.elapsed -= TIMER_BIOS_PERIOD;
    call_previous_handler(regs);
  }
}

}  // namespace sound
