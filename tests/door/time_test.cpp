// The caller's minutes in BIOS ticks, the carrier and inactivity watch, and door_delay.
#include <gtest/gtest.h>

#include "door/door_state.h"
#include "door/door_time.h"
#include "door/key_input.h"
#include "door/key_wait.h"
#include "door_mode.h"
#include "platform/services/bios_timer.h"
#include "tests/support/door_rig.h"

using namespace door;

namespace {
// Drives the door's time keeping by writing the BIOS tick counter directly, so minutes pass
// without waiting for them. The minute and midnight tests enter door mode inside a rig, take a
// first time_tick as the baseline, move the counter on and call a check, then compare what was
// booked. Ending the call does not return to the test's lambda, so an ADD_FAILURE after the last
// check marks a call that wrongly went on, and the results are read after rig.run.
void set_ticks(std::uint32_t t) {
  machine().write32(BDA_TICK_COUNT, t);
}
std::vector<std::uint16_t> minute_calls;
void record_minute(std::uint16_t left) {
  minute_calls.push_back(left);
}
}  // namespace

// A minute is 1092 whole ticks: 2184 is exactly two, while 3275 is one tick short of three and
// still books two.
TEST(DoorTime, MinutesAreBookedAt1092TicksAndNotAt1091) {
  struct Case {
    std::uint32_t ticks;
    std::uint16_t left, used;
  } cases[] = {{1091, 60, 0}, {1092, 59, 1}, {2184, 58, 2}, {3275, 58, 2}};
  for (const Case& c : cases) {
    DoorRig rig("booking");
    rig.run([&] {
      enter_door_mode(Terminal::ansi);
      minute_calls.clear();
      state.minute_hook = record_minute;
      set_ticks(1000);
      // Sets the baseline: only ticks counted after this poll belong to the case.
      time_tick();
      set_ticks(1000 + c.ticks);
      door_check();
      EXPECT_EQ(exitinfo.minutes_left, c.left) << c.ticks;
      EXPECT_EQ(exitinfo.minutes_used, c.used) << c.ticks;
      // The hook runs once for each minute booked, so a single check that spans 2184 ticks calls
      // it twice.
      EXPECT_EQ(minute_calls.size(), c.used);
    });
  }
}

TEST(DoorTime, MidnightNeitherGivesNorTakesMinutes) {
  DoorRig rig("midnight");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    set_ticks(TICKS_PER_DAY - 1000);
    time_tick();
    set_ticks(TICKS_PER_DAY - 10);
    time_tick();
    // From 1000 to 10 ticks before midnight is 990 ticks, held as a part of a minute not yet
    // booked.
    EXPECT_EQ(time_watch().minute_ticks, 990);
    set_ticks(5);  // past midnight: the poll that spans it counts nothing
    time_tick();
    EXPECT_EQ(time_watch().minute_ticks, 990);
    // 107 - 5 = 102 ticks, and 990 + 102 = 1092: exactly one minute is booked and nothing is left
    // over. A count lost or gained at midnight would show here.
    set_ticks(107);
    door_check();
    EXPECT_EQ(time_watch().minute_ticks, 0);
    EXPECT_EQ(exitinfo.minutes_left, 59);
  });
}

TEST(DoorTime, CarrierLossEndsARemoteCallButNeverALocalOne) {
  DoorRig rig("carrier");
  int code = rig.run([&] {
    enter_door_mode(Terminal::ansi);
    state.log_file = "DOOR.LOG";
    rig.fossil->carrier = false;
    door_check();
    ADD_FAILURE() << "the call went on without a carrier";
  });
  EXPECT_EQ(code, 0);
  EXPECT_NE(rig.read_file("DOOR.LOG").find("Carrier lost."), std::string::npos);

  DoorRig local("carrier_local");
  bool went_on = false;
  int local_code = local.run([&] {
    enter_door_mode(Terminal::ansi, true);
    state.log_file = "DOOR.LOG";
    // The same loss as above, but the second argument of enter_door_mode made this call local, so
    // door_check must return.
    local.fossil->carrier = false;
    door_check();
    went_on = true;
  });
  EXPECT_TRUE(went_on) << "a local call ended on a carrier it never had";
  EXPECT_EQ(local_code, 0);
  EXPECT_EQ(local.read_file("DOOR.LOG").find("Carrier lost."), std::string::npos);
}

// A stretch with no check (a long send to a caller who stopped reading, until the driver hung
// up) is paid at the end, before the drop file goes back: whole minutes, never below zero.
TEST(DoorTime, TheMinutesSinceTheLastCheckAreBookedAtTheEnd) {
  struct Case {
    std::uint16_t left_before;
    std::uint32_t ticks;
    // 3 * 1092 + 5 books three minutes and drops the 5 ticks; 1000 ticks book none. In the last
    // case five minutes passed but only 2 were left, so just 2 are booked as used.
    std::uint16_t left, used;
  } cases[] = {{60, 3 * 1092 + 5, 57, 3}, {60, 1000, 60, 0}, {2, 5 * 1092, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    DoorRig rig("booked_at_end");
    int code = rig.run([&] {
      enter_door_mode(Terminal::ansi);
      exitinfo.minutes_left = c.left_before;
      set_ticks(1000);
      time_tick();
      set_ticks(1000 + c.ticks);
      // Losing the carrier makes this door_check end the call, so the booking at the end is what
      // pays for the gap.
      rig.fossil->carrier = false;
      door_check();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(exitinfo.minutes_left, c.left);
    EXPECT_EQ(exitinfo.minutes_used, c.used);
  }
}

TEST(DoorTime, TakingAllMinutesEndsTheCallOnlyAtTheNextRealMinute) {
  DoorRig rig("adjust");
  // Starts true and is cleared only after the adjustments: if one of them ended the call, the rest
  // of the lambda would be skipped and the flag would stay true.
  bool ended_early = true;
  int code = rig.run([&] {
    enter_door_mode(Terminal::ansi);
    set_ticks(100);
    time_tick();
    door_adjust_time(-60);
    EXPECT_EQ(exitinfo.minutes_left, 0);
    EXPECT_EQ(exitinfo.minutes_used, 60);
    // Up to 2 and back to 0: reaching zero again by adjustment must not end the call either.
    door_adjust_time(2);
    door_adjust_time(-2);
    ended_early = false;
    // One full minute from the baseline at 100 takes the count below zero, and that is what ends
    // the call.
    set_ticks(100 + 1092);
    door_check();
    ADD_FAILURE() << "no end when the minutes went below zero";
  });
  EXPECT_FALSE(ended_early);
  EXPECT_EQ(code, 0);
}

TEST(DoorTime, InactivityAsksOnceAMinuteAndDisconnectsWhenTheHookSaysSo) {
  DoorRig rig("inactivity");
  // Static, so the hook's lambda can reach it without a capture; cleared because it outlives the
  // run.
  static std::vector<std::uint16_t> asked;
  asked.clear();
  int code = rig.run([&] {
    enter_door_mode(Terminal::ansi);
    state.log_file = "DOOR.LOG";
    state.inactivity_on = true;
    state.inactivity_hook = [](std::uint16_t idle) {
      asked.push_back(idle);
      return idle >= 3;
    };
    set_ticks(10);
    time_tick();
    // Polls about eleven times a minute, yet the hook may be asked once for each idle minute. It
    // answers true at 3, so the loop must not reach its five-minute end.
    for (std::uint32_t t = 10; t < 10 + 5 * 1092; t += 100) {
      set_ticks(t);
      time_tick();
      door_inactivity_step();
    }
    ADD_FAILURE() << "no disconnect";
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(asked, (std::vector<std::uint16_t>{1, 2, 3}));
  EXPECT_FALSE(rig.fossil->dtr);
  EXPECT_NE(rig.read_file("DOOR.LOG").find("Keyboard inactivity timeout. User disconnected."),
            std::string::npos);
}

TEST(DoorTime, InactivityPastAnHourIsStillCountedInMinutes) {
  DoorRig rig("inactivity_hour");
  static std::vector<std::uint16_t> asked;
  asked.clear();
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    state.inactivity_on = true;
    state.inactivity_hook = [](std::uint16_t idle) {
      asked.push_back(idle);
      return false;
    };
    set_ticks(10);
    time_tick();
    // 60 * 1092 = 65520 lies 16 ticks below the 16-bit wrap, so 62 minutes carry the loop well
    // past it. The last poll is just short of 62 full minutes, hence 61 as the last value
    // expected.
    for (std::uint32_t t = 10; t < 10 + 62 * 1092; t += 100) {
      set_ticks(t);
      time_tick();
      door_inactivity_step();
    }
  });
  // The 16-bit tick count wraps after 60 minutes: the minutes handed to the hook must not.
  ASSERT_GE(asked.size(), 61u);
  // Strictly rising values rule out both a restart after the wrap and a minute asked twice.
  for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_GT(asked[i], asked[i - 1]) << i;
  EXPECT_GE(asked.back(), 61);
}

TEST(DoorTime, DelayWithDoorModeOffIsTheConsolesPlainWait) {
  DoorRig rig("delay_off");
  rig.run([&] {
    // enter_door_mode is not called here, so the delay must leave the door's tick watch at zero.
    VirtualTime start = machine().now();
    door_delay(500);
    EXPECT_GE(machine().now() - start, 500 * NS_PER_MS);
    EXPECT_LT(machine().now() - start, 600 * NS_PER_MS);
    EXPECT_EQ(time_watch().last_tick, 0) << "no door bookkeeping ran";
  });
}

// The expected counts match milliseconds divided by 55 and rounded to the nearest: 27 gives 0, 28
// gives 1, 82 gives 1 and 83 gives 2. The two largest cases sit where adding 27 for the rounding
// still fits in 16 bits (65508 + 27 = 65535) and where it no longer does.
TEST(DoorTime, DelayWaitsWholeTicksAndStaysShortAcrossMidnight) {
  DoorRig rig("delay");
  rig.run([&] {
    enter_door_mode(Terminal::ansi, true);
    struct Case {
      std::uint16_t ms;
      std::uint32_t ticks;
    } cases[] = {{0, 0},  {27, 0},    {28, 1},       {82, 1},
                 {83, 2}, {1000, 18}, {65508, 1191}, {65535, 1192}};
    for (const Case& c : cases) {
      std::uint32_t before = machine().read32(BDA_TICK_COUNT);
      door_delay(c.ms);
      EXPECT_EQ(machine().read32(BDA_TICK_COUNT) - before, c.ticks) << c.ms << " ms";
    }
    // A one-second delay is 18 ticks, so it crosses the counter's reset; waiting for the start
    // value plus 18 would never finish.
    set_ticks(TICKS_PER_DAY - 3);
    VirtualTime start = machine().now();
    door_delay(1000);
    EXPECT_LT(machine().now() - start, 2000 * NS_PER_MS);
  });
}

TEST(DoorTime, DefaultHooksWarnAndDisconnectAfterTheLimit) {
  DoorRig rig("default_hooks");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    default_minute_hook(10);
    default_minute_hook(5);
    // With a limit of 3, idle minute 1 is silent, 2 sends the warning and 3 sends the final
    // message and returns true.
    idle_limit_minutes = 3;
    EXPECT_FALSE(default_inactivity_hook(1));
    EXPECT_FALSE(default_inactivity_hook(2));
    EXPECT_TRUE(default_inactivity_hook(3));
    // A limit of 0 turns the timeout off, even after 500 idle minutes.
    idle_limit_minutes = 0;
    EXPECT_FALSE(default_inactivity_hook(500));
    // The limit is a global that outlives the rig, so it is set again for the tests that follow.
    idle_limit_minutes = 5;
  });
  EXPECT_EQ(rig.fossil->sent,
            "\r\nWARNING -- Time remaining: 5 minutes\r\n"
            "\r\nYou are about to be disconnected for inactivity!\r\n"
            "\r\n* User Inactivity Timeout, Disconnecting *\r\n");
}
