// Virtual time. `sim` moves only by a fixed cost per I/O and by jumps to the next event when
// the program idles, so runs are deterministic. `real` follows the host's monotonic clock,
// sleeping through idle stretches and landing exactly on the awaited event.
#pragma once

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
  // How far virtual time may trail the host before it is pulled along.
  static constexpr VirtualTime MAX_LAG = 2 * NS_PER_MS;

  explicit Clock(ClockKind kind);
  ClockKind kind() const { return kind_; }
  // Inline for the sim clock: every I/O boundary asks.
  VirtualTime now() const { return kind_ == ClockKind::sim ? now_ : real_now(); }
  void charge_io() {
    if (kind_ == ClockKind::sim) now_ += SIM_IO_COST;
  }
  // Moves virtual time to `target` (never backwards): sim jumps, real sleeps.
  void advance_to(VirtualTime target);
  // real: what a sleep waits on besides time, so a host event (a caller's bytes on a socket)
  // can end it early; virtual time then stops where the host clock stands. Null: plain sleep.
  using Sleeper = std::function<void(std::chrono::nanoseconds)>;
  void set_sleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }

 private:
  VirtualTime host_elapsed() const;
  VirtualTime real_now() const;

  ClockKind kind_;
  mutable VirtualTime now_ = 0;
  std::chrono::steady_clock::time_point start_;
  mutable VirtualTime lag_ = 0;  // real: nominal host time minus virtual time
  Sleeper sleeper_;
};
