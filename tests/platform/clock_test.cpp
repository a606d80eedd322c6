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

namespace {
void spin(std::chrono::microseconds span) {
  const Steady::time_point end = Steady::now() + span;
  while (Steady::now() < end) {
  }
}
}  // namespace

// On a coarse host clock (a browser's) virtual time moves between wake-ups only by the cost
// of each I/O, so a program let out of a wait sees the moment it waited for even when the
// host's next reading jumps; it still trails the host by no more than it may.
TEST(RealClock, OnACoarseHostTimeMovesByTheIoBetweenWakeUps) {
  Clock clock(ClockKind::real);
  clock.set_coarse_host(true);
  clock.set_max_lag(NS_PER_SECOND);  // far more than any pause of this thread
  const VirtualTime target = clock.now() + NS_PER_MS;
  clock.advance_to(target);
  EXPECT_EQ(clock.now(), target);
  spin(std::chrono::microseconds(300));
  EXPECT_EQ(clock.now(), target) << "no I/O, no time";
  for (int io = 0; io < 3; ++io) clock.charge_io();
  EXPECT_EQ(clock.now(), target + 3 * Clock::SIM_IO_COST);

  // Without I/O for longer than it may trail, it is pulled along: behind the host by at most
  // the wake-up's lag and the most it may trail, each no more than MOST_BEHIND.
  constexpr VirtualTime MOST_BEHIND = 2 * NS_PER_MS;
  clock.set_max_lag(MOST_BEHIND);
  clock.advance_to(clock.now() + 200'000);
  const VirtualTime landed = clock.now();
  const Steady::time_point before = Steady::now();
  spin(std::chrono::milliseconds(6));
  const VirtualTime spun = ns_between(before, Steady::now());
  EXPECT_GE(clock.now() + 2 * MOST_BEHIND, landed + spun);
}

// Host time a front-end spends on itself does not pass for the program: virtual time stands
// until the host has made it up, then goes on from there.
TEST(RealClock, ExcludedHostTimeDoesNotPass) {
  Clock clock(ClockKind::real);
  clock.set_max_lag(NS_PER_SECOND);
  const VirtualTime target = clock.now() + NS_PER_MS;
  clock.advance_to(target);
  const Steady::time_point drawn = Steady::now();
  spin(std::chrono::milliseconds(3));  // the front-end's drawing
  const VirtualTime drawing = ns_between(drawn, Steady::now());
  clock.exclude_host_time(drawing);
  // Counted, the drawing alone would put the clock past target + drawing.
  const VirtualTime after = clock.now();
  EXPECT_LT(after, target + drawing / 2);
  spin(std::chrono::microseconds(500));
  EXPECT_GT(clock.now(), after);
}
