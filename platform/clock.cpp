// Virtual time for both clock kinds; see clock.h.
#include "platform/clock.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#ifndef __linux__
#include <cpuid.h>
#endif
#define QUERN_TIME_STAMP_COUNTER 1
#endif

namespace {

// How long the counter is watched against the host clock before its rate is trusted: the
// rate is then right to a few parts in a hundred thousand, nanoseconds over HOST_READ_SPAN.
constexpr VirtualTime RATE_SPAN = 10 * NS_PER_MS;
// A host reading that took longer than this (the thread was taken off the processor in the
// middle of it) cannot place the counter's value it was taken with, and marks nothing.
constexpr VirtualTime MARK_WIDTH_LIMIT = 2'000;
// Nanoseconds per tick in 32.32 fixed point that a real counter can have (10 GHz to
// 100 MHz); a rate outside means a counter that does not count time.
constexpr std::uint64_t MIN_NS_PER_TICK_Q32 = (std::uint64_t{1} << 32) / 10;
constexpr std::uint64_t MAX_NS_PER_TICK_Q32 = std::uint64_t{10} << 32;

std::uint64_t read_ticks() {
#ifdef QUERN_TIME_STAMP_COUNTER
  return __rdtsc();
#else
  return 0;
#endif
}

// Whether the time-stamp counter runs at one rate whatever the processor's speed and sleep
// state, and agrees between processors. On Linux the kernel checks exactly that and keeps
// its own clock on the counter only while it holds; elsewhere the processor's word for an
// invariant counter is taken.
bool counter_is_steady() {
#ifdef QUERN_TIME_STAMP_COUNTER
#ifdef __linux__
  std::ifstream source("/sys/devices/system/clocksource/clocksource0/current_clocksource");
  std::string name;
  return source >> name && name == "tsc";
#else
  unsigned a = 0, b = 0, c = 0, d = 0;
  constexpr unsigned INVARIANT_COUNTER = 1u << 8;  // CPUID 80000007h, EDX
  return __get_cpuid(0x80000007, &a, &b, &c, &d) != 0 && (d & INVARIANT_COUNTER) != 0;
#endif
#else
  return false;
#endif
}

}  // namespace

Clock::Clock(ClockKind kind) : kind_(kind), start_(std::chrono::steady_clock::now()) {
  if (kind_ == ClockKind::real) {
    static const bool steady = counter_is_steady();
    counter_steady_ = steady;
  }
}

VirtualTime Clock::host_elapsed() const {
  auto d = std::chrono::steady_clock::now() - start_;
  return static_cast<VirtualTime>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// Reading the host clock costs tens of nanoseconds, and every port access asks for the time;
// the counter costs a fraction of that. A counter behind the mark (another processor's) or
// far past it goes back to the host.
VirtualTime Clock::host_now() const {
  if (mark_ticks_ != 0) {
    const std::uint64_t since = read_ticks() - last_mark_.ticks;
    if (since < mark_ticks_) return last_mark_.host + ((since * ns_per_tick_q32_) >> 32);
  }
  return read_host();
}

VirtualTime Clock::read_host() const {
  if (!counter_steady_) return host_elapsed();
  const VirtualTime before = host_elapsed();
  const std::uint64_t ticks = read_ticks();
  const VirtualTime after = host_elapsed();
  mark_ticks_ = 0;
  if (after - before > MARK_WIDTH_LIMIT) return after;
  const CounterMark mark{ticks, before + (after - before) / 2};
  if (first_mark_.ticks == 0) {
    first_mark_ = mark;
    return after;
  }
  if (mark.ticks <= first_mark_.ticks) {  // a counter that went back counts no time
    counter_steady_ = false;
    return after;
  }
  last_mark_ = mark;
  if (mark.host - first_mark_.host < RATE_SPAN) return after;
  // The rate over the whole run so far: the marks' own uncertainty shrinks against it.
  const WideUint rate = (static_cast<WideUint>(mark.host - first_mark_.host) << 32) /
                        (mark.ticks - first_mark_.ticks);
  if (rate < MIN_NS_PER_TICK_Q32 || rate > MAX_NS_PER_TICK_Q32) {
    counter_steady_ = false;
    return after;
  }
  ns_per_tick_q32_ = static_cast<std::uint64_t>(rate);
  mark_ticks_ = static_cast<std::uint64_t>((static_cast<WideUint>(HOST_READ_SPAN) << 32) / rate);
  return after;
}

VirtualTime Clock::real_now() const {
  if (paused_) return now_;
  VirtualTime nominal = host_now();
  if (nominal > lag_) {
    VirtualTime t = nominal - lag_;
    if (coarse_host_) {
      creep_ = std::max(creep_, t > max_lag_ ? t - max_lag_ : 0);
      t = std::min(t, creep_);
    }
    now_ = std::max(now_, t);
  }
  return now_;
}

void Clock::advance_to(VirtualTime target) {
  if (target <= now()) return;
  if (kind_ == ClockKind::sim) {
    now_ = target;
    return;
  }
  // Sleep on the nominal host time so that oversleeping never accumulates; then let
  // virtual time trail the host by the overshoot so the awaited moment is seen exactly.
  VirtualTime nominal = read_host();
  if (target > nominal) {
    auto gap = std::chrono::nanoseconds(target - nominal);
    if (sleeper_)
      sleeper_(gap);
    else
      std::this_thread::sleep_for(gap);
    nominal = read_host();
    if (nominal < target) {  // woken early by the host: time stands where the host's does
      now_ = std::max(now_, nominal - std::min(lag_, nominal));
      creep_ = now_;
      return;
    }
  }
  lag_ = std::min(nominal > target ? nominal - target : 0, max_lag_);
  now_ = std::max(now_, nominal - lag_);
  creep_ = now_;
}

void Clock::pause() {
  if (kind_ != ClockKind::real || paused_) return;
  real_now();
  paused_ = true;
  paused_at_ = std::chrono::steady_clock::now();
}

void Clock::resume() {
  if (!paused_) return;
  paused_ = false;
  // The host's time is counted from a start that much later; the counter's marks were taken
  // against the old one, so its rate is measured anew.
  start_ += std::chrono::steady_clock::now() - paused_at_;
  first_mark_ = {};
  last_mark_ = {};
  mark_ticks_ = 0;
}
