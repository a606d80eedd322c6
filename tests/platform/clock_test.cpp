// The real clock: virtual time follows the host while a program polls without sleeping, never
// goes back, an idle sleep lands on the moment it waits for, and a pause is not counted.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {
using Steady = std::chrono::steady_clock;

VirtualTime ns_between(Steady::time_point from, Steady::time_point to) {
  return static_cast<VirtualTime>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
}
}  // namespace

// Polled long enough for any reckoning between host reads to take over, the clock stays
// within a few microseconds of the host's on both sides, moves at every look and never back.
TEST(RealClock, FollowsTheHostWhilePolledWithoutSleeping) {
  constexpr VirtualTime CLOSE = 5'000;  // ns either side of the host's own clock
  const Steady::time_point before_start = Steady::now();
  Clock clock(ClockKind::real);
  const Steady::time_point after_start = Steady::now();
  VirtualTime last = 0, moves = 0, looks = 0;
  for (Steady::time_point now = Steady::now(); now - after_start < std::chrono::milliseconds(40);
       now = Steady::now()) {
    const VirtualTime t = clock.now();
    const Steady::time_point later = Steady::now();
    ASSERT_GE(t, last);
    ASSERT_GE(t + CLOSE, ns_between(after_start, now));
    ASSERT_LE(t, ns_between(before_start, later) + CLOSE);
    moves += t > last;
    last = t;
    ++looks;
  }
  // Every look between two host reads is a little later: a program spinning on a status
  // port sees time pass.
  EXPECT_GT(moves, looks * 9 / 10);
}

TEST(RealClock, IdleSleepsLandOnTheAwaitedMomentAndTimeGoesOnFromThere) {
  Clock clock(ClockKind::real);
  VirtualTime last = clock.now();
  for (VirtualTime gap : {VirtualTime{50'000}, VirtualTime{300'000}, 2 * NS_PER_MS, VirtualTime{1},
                          15 * NS_PER_MS, VirtualTime{120'000}}) {
    const VirtualTime target = last + gap;
    clock.advance_to(target);
    const VirtualTime landed = clock.now();
    EXPECT_GE(landed, target) << "gap " << gap;
    VirtualTime t = landed;
    for (int look = 0; look < 1000; ++look) {
      const VirtualTime next = clock.now();
      ASSERT_GE(next, t);
      t = next;
    }
    last = t;
  }
}

// While paused virtual time stands, and after it goes on from where it stood: it trails the
// host by at least the pause from then on.
TEST(RealClock, APauseIsNotCounted) {
  constexpr auto PAUSE = std::chrono::milliseconds(60);
  const Steady::time_point start = Steady::now();
  Clock clock(ClockKind::real);
  clock.advance_to(2 * NS_PER_MS);
  clock.pause();
  const VirtualTime held = clock.now();
  const Steady::time_point paused = Steady::now();
  while (Steady::now() - paused < PAUSE) ASSERT_EQ(clock.now(), held);
  clock.resume();
  clock.advance_to(held + 3 * NS_PER_MS);
  const VirtualTime after = clock.now();
  EXPECT_GE(after, held + 3 * NS_PER_MS);
  EXPECT_LE(after + ns_between(paused, paused + PAUSE), ns_between(start, Steady::now()));
  Clock sim(ClockKind::sim);
  sim.pause();  // nothing to hold: sim time moves only with the PC
  sim.advance_to(5);
  EXPECT_EQ(sim.now(), 5u);
  sim.resume();
}
