// The timer service: PIT programming, music events at 100 Hz with BIOS chaining every
// 65 536 counts, passes that never overlap, repeated ticks in one event, and the error stop.
#include <gtest/gtest.h>

#include <vector>

#include "platform/chips/pit.h"
#include "sound/timer_service.h"
#include "tests/support/port_writes.h"
#include "tests/support/test_machine.h"

namespace {
constexpr VirtualTime EVENT = 11931ull * NS_PER_SECOND / PIT_HZ;  // about 10 ms

// Records of one run; the callbacks are plain functions, so they live here.
struct TimerRun {
  int events = 0;  // pre-callback calls
  int depth = 0;   // passes running at once
  int max_depth = 0;
  std::vector<int> chained;  // event number at each call of the previous handler
  int mix_calls = 0;
  int ticks = 0;
  int ticks_per_event = 0;    // the mixer reports this many ticks before it is done
  int fail_at_event = 0;      // the mixer fails with status 7 at this event
  VirtualTime long_pass = 0;  // the first pass takes this long
};
TimerRun rec;

sound::Status pre() {
  ++rec.events;
  if (++rec.depth > rec.max_depth) rec.max_depth = rec.depth;
  return 0;
}
sound::Status mix(std::uint16_t& tick) {
  ++rec.mix_calls;
  if (rec.fail_at_event != 0 && rec.events == rec.fail_at_event) {
    --rec.depth;
    return 7;
  }
  if (rec.long_pass != 0 && rec.events == 1) machine().wait_until(machine().now() + rec.long_pass);
  static int reported = 0;
  if (reported < rec.ticks_per_event) {
    ++reported;
    tick = 1;
    return 0;
  }
  reported = 0;
  tick = 0;
  --rec.depth;
  return 0;
}
sound::Status tick() {
  ++rec.ticks;
  return 0;
}

// The previous interrupt 8 handler: notes when it runs and ends its interrupt as the BIOS's does.
void install_previous_handler(Machine& m) {
  m.set_vector(0x08, m.install_native([&m](Regs&) {
    rec.chained.push_back(rec.events);
    m.out8(0x20, 0x20);
  }));
}

}  // namespace

class TimerService : public ::testing::Test {
 protected:
  void SetUp() override { rec = TimerRun{}; }
};

TEST_F(TimerService, ProgramsThePitOneShotAndRestoresModeThree) {
  TestMachine m;
  FarPtr bios = m->get_vector(0x08);
  m->start_trace();
  (void)sound::timer_init();
  EXPECT_EQ(writes_of(m->stop_trace()),
            (std::vector<Written>{{0x43, 0x30}, {0x40, 0x00}, {0x40, 0x00}}));
  EXPECT_NE(m->get_vector(0x08), bios);
  m->start_trace();
  (void)sound::timer_start_music(pre, mix);
  // 11 931 = 2E9Bh
  EXPECT_EQ(writes_of(m->stop_trace()),
            (std::vector<Written>{{0x43, 0x30}, {0x40, 0x9B}, {0x40, 0x2E}}));
  EXPECT_EQ(m.pc().pit.mode(), 0);
  (void)sound::timer_stop_music();
  m->start_trace();
  (void)sound::timer_restore();
  EXPECT_EQ(
      writes_of(m->stop_trace()),
      (std::vector<Written>{
          {0x43, 0x36}, {0x40, 0x00}, {0x40, 0x00}, {0x43, 0x36}, {0x40, 0x00}, {0x40, 0x00}}));
  EXPECT_EQ(m->get_vector(0x08), bios);
  EXPECT_EQ(m.pc().pit.mode(), 3);
}

TEST_F(TimerService, MusicEventsChainToTheBiosEvery65536Counts) {
  TestMachine m;
  install_previous_handler(*m);
  (void)sound::timer_init();
  (void)sound::timer_start_music(pre, mix);
  VirtualTime start = m->now();
  m->wait_until(start + 23 * EVENT - EVENT / 2);
  EXPECT_EQ(rec.events, 22);
  EXPECT_EQ(rec.chained, (std::vector<int>{6, 11, 17, 22}));
  EXPECT_EQ(rec.max_depth, 1);

  // Stopped: every interrupt goes to the previous handler, 65 536 counts apart.
  (void)sound::timer_stop_music();
  rec.chained.clear();
  m->wait_until(m->now() + NS_PER_SECOND);
  EXPECT_EQ(rec.events, 22);
  EXPECT_EQ(rec.chained.size(), 18u);
  (void)sound::timer_restore();
}

TEST_F(TimerService, ALongPassIsNotOverlappedAndItsTimeStillCounts) {
  TestMachine m;
  install_previous_handler(*m);
  rec.long_pass = 35 * NS_PER_MS;  // three further interrupts arrive during it
  (void)sound::timer_init();
  (void)sound::timer_start_music(pre, mix);
  m->wait_until(m->now() + 60 * EVENT + EVENT / 2);
  EXPECT_EQ(rec.max_depth, 1);
  // 60 interrupts, but the three during the long pass ran no pass of their own.
  EXPECT_EQ(rec.events, 57);
  // 60 x 11 931 counts: 10 calls of the previous handler, none lost.
  EXPECT_EQ(rec.chained.size(), 60u * 11931 / 65536);
  (void)sound::timer_stop_music();
  (void)sound::timer_restore();
}

TEST_F(TimerService, TicksRunBetweenMixStepsUntilTheMixerIsDone) {
  TestMachine m;
  rec.ticks_per_event = 3;
  (void)sound::timer_init();
  (void)sound::timer_start_music(pre, mix);
  (void)sound::timer_set_tick_callback(tick);
  m->wait_until(m->now() + 5 * EVENT + EVENT / 2);
  EXPECT_EQ(rec.events, 5);
  EXPECT_EQ(rec.mix_calls, 5 * 4);
  EXPECT_EQ(rec.ticks, 5 * 3);
  (void)sound::timer_clear_tick_callback();
  m->wait_until(m->now() + 2 * EVENT);
  EXPECT_EQ(rec.ticks, 5 * 3);  // the mixer still reports ticks, nobody runs them
  EXPECT_EQ(rec.events, 7);
  (void)sound::timer_stop_music();
  (void)sound::timer_restore();
}

TEST_F(TimerService, AFailingCallbackStopsMusicForGoodUntilRestarted) {
  TestMachine m;
  install_previous_handler(*m);
  rec.fail_at_event = 3;
  (void)sound::timer_init();
  (void)sound::timer_start_music(pre, mix);
  m->wait_until(m->now() + 30 * EVENT + EVENT / 2);
  EXPECT_EQ(sound::timer_error(), 7);
  EXPECT_EQ(rec.events, 3);
  EXPECT_EQ(rec.chained.size(), 30u * 11931 / 65536);  // the BIOS keeps its time
  (void)sound::timer_start_music(pre, mix);
  EXPECT_EQ(sound::timer_error(), 0);
  m->wait_until(m->now() + 2 * EVENT + EVENT / 2);
  EXPECT_EQ(rec.events, 5);
  (void)sound::timer_stop_music();
  (void)sound::timer_restore();
}
