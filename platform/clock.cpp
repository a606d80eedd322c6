// Virtual time for both clock kinds; see clock.h.
#include "platform/clock.h"

#include <algorithm>
#include <thread>

Clock::Clock(ClockKind kind) : kind_(kind), start_(std::chrono::steady_clock::now()) {}

VirtualTime Clock::host_elapsed() const {
  auto d = std::chrono::steady_clock::now() - start_;
  return static_cast<VirtualTime>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

VirtualTime Clock::real_now() const {
  VirtualTime nominal = host_elapsed();
  if (nominal > lag_) now_ = std::max(now_, nominal - lag_);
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
  VirtualTime nominal = host_elapsed();
  if (target > nominal) {
    auto gap = std::chrono::nanoseconds(target - nominal);
    if (sleeper_)
      sleeper_(gap);
    else
      std::this_thread::sleep_for(gap);
    nominal = host_elapsed();
    if (nominal < target) {  // woken early by the host: time stands where the host's does
      now_ = std::max(now_, nominal - std::min(lag_, nominal));
      return;
    }
  }
  lag_ = std::min(nominal > target ? nominal - target : 0, MAX_LAG);
  now_ = std::max(now_, nominal - lag_);
}
