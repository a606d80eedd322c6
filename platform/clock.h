// Virtual time. `sim` moves only by a fixed cost per I/O and by jumps to the next event when
// the program idles, so runs are deterministic. `real` follows the host's monotonic clock,
// sleeping through idle stretches and landing exactly on the awaited event; between reads of
// the host clock it counts on with the processor's time-stamp counter where that is steady.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

using VirtualTime = std::uint64_t;                 // nanoseconds since power-on
__extension__ using WideUint = unsigned __int128;  // for exact rate arithmetic
constexpr VirtualTime NEVER = std::numeric_limits<VirtualTime>::max();
constexpr VirtualTime NS_PER_SECOND = 1'000'000'000;
constexpr VirtualTime NS_PER_MS = 1'000'000;

// The moment of the n-th period of a frequency in hertz, without accumulated rounding.
constexpr VirtualTime periods_to_ns(std::uint64_t n, std::uint64_t numerator,
                                    std::uint64_t hz_times_numerator) {
  return static_cast<VirtualTime>(static_cast<WideUint>(n) * NS_PER_SECOND * numerator /
                                  hz_times_numerator);
}

enum class ClockKind { real, sim };

class Clock {
 public:
  static constexpr VirtualTime SIM_IO_COST = 1000;  // 1 us per port access or service call
  // How far virtual time may trail the host before it is pulled along (by default).
  static constexpr VirtualTime MAX_LAG = 2 * NS_PER_MS;

  // real: the host clock is read again at least this often (in host time) while the
  // time-stamp counter carries virtual time between reads.
  static constexpr VirtualTime HOST_READ_SPAN = 100'000;

  explicit Clock(ClockKind kind);
  ClockKind kind() const { return kind_; }
  // Inline for the sim clock: every I/O boundary asks.
  VirtualTime now() const { return kind_ == ClockKind::sim ? now_ : real_now(); }
  void charge_io() {
    if (kind_ == ClockKind::sim)
      now_ += SIM_IO_COST;
    else if (coarse_host_)
      creep_ += SIM_IO_COST;
  }
  // Moves virtual time to `target` (never backwards): sim jumps, real sleeps.
  void advance_to(VirtualTime target);
  // real: what a sleep waits on besides time, so a host event (a caller's bytes on a socket)
  // can end it early; virtual time then stops where the host clock stands. Null: plain sleep.
  using Sleeper = std::function<void(std::chrono::nanoseconds)>;
  void set_sleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
  // real: the host time between pause() and resume() does not count, so virtual time stands
  // still while the person has paused the PC. (Sim time moves only while the PC runs.)
  void pause();
  void resume();
  bool paused() const { return paused_; }
  // real: a host whose sleeps overshoot by more than MAX_LAG (a browser's timers, late by
  // milliseconds) lets virtual time trail further, so an awaited moment is still seen exactly
  // and a one-shot timer re-armed from its handler does not drift.
  void set_max_lag(VirtualTime lag) { max_lag_ = lag; }
  // real: host time the front-end spent on itself (drawing, handing the thread to a browser)
  // between two moments of the program: virtual time stands still for it, up to the most it
  // may trail, so a handler that was running meanwhile is not made late by it.
  void exclude_host_time(VirtualTime spent) {
    if (kind_ == ClockKind::real) lag_ = std::min(lag_ + spent, max_lag_);
  }
  // real: the host's clock moves in steps far longer than a moment a program waits for (a
  // browser gives a page that is not cross-origin isolated its time in 100 us steps, and a
  // vertical retrace lasts 64 us). Between a wake-up and the next, virtual time then moves by
  // the sim clock's cost per I/O, never past the host's time, and at most the most it may
  // trail behind it: a poll just let out of its wait still sees what it waited for.
  void set_coarse_host(bool coarse) { coarse_host_ = coarse; }

 private:
  VirtualTime host_elapsed() const;
  // The host's time since start: read from the host, or reckoned from the time-stamp counter
  // since the last read while that is recent and the counter's rate is known.
  VirtualTime host_now() const;
  // Reads the host clock and makes the reading the counter's new starting point.
  VirtualTime read_host() const;
  VirtualTime real_now() const;

  // A host reading and the time-stamp counter taken with it.
  struct CounterMark {
    std::uint64_t ticks = 0;
    VirtualTime host = 0;
  };

  ClockKind kind_;
  mutable VirtualTime now_ = 0;
  std::chrono::steady_clock::time_point start_;
  mutable VirtualTime lag_ = 0;  // real: nominal host time minus virtual time
  VirtualTime max_lag_ = MAX_LAG;
  bool coarse_host_ = false;
  mutable VirtualTime creep_ = 0;  // real, coarse host: how far virtual time may have moved
  Sleeper sleeper_;
  mutable bool counter_steady_ = false;  // real: the counter runs at one rate on every processor
  mutable CounterMark first_mark_;       // the rate is measured from here (ticks 0: none yet)
  mutable CounterMark last_mark_;        // the host time is reckoned from here
  mutable std::uint64_t ns_per_tick_q32_ = 0;  // the counter's rate, 0 while unknown
  mutable std::uint64_t mark_ticks_ = 0;       // ticks after last_mark_ the reckoning holds
  bool paused_ = false;
  std::chrono::steady_clock::time_point paused_at_;
};
