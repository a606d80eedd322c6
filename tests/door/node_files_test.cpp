// LIMITS.RA, PageStat.RA and the paging hours.
#include "door/node_files.h"

#include <gtest/gtest.h>

#include "door/door_state.h"
#include "door/exitinfo.h"
#include "platform/runtime/dos_calls.h"
#include "tests/support/door_rig.h"

using namespace door;

namespace {
// Builds small node files in a rig folder, runs the door's routines on them inside rig.run, and
// checks what they left in exitinfo, in the paging state or on disk. Where a routine depends on
// exitinfo or state, the test sets those inside the run before the call. A run-time error ends the
// run early and comes back as rig.run's result. The limits helper packs 80-byte records and puts
// 7777 at byte 24 of each, so a download limit taken from a field other than the 2400 one can be
// recognised.
std::vector<std::uint8_t> limits(const std::vector<std::array<std::uint16_t, 3>>& records) {
  std::vector<std::uint8_t> b;
  for (const auto& [security, minutes, dl_2400] : records) {
    std::vector<std::uint8_t> r(80, 0);
    put_u16_at(r, 0, security);
    put_u16_at(r, 2, minutes);
    put_u16_at(r, 8, dl_2400);
    put_u16_at(r, 24, 7777);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}
}  // namespace

TEST(Limits, BestRecordAtOrBelowTheLevel) {
  struct Case {
    std::uint16_t level, baud;
    std::int16_t used;
    std::uint16_t minutes_left, download_limit;
  } cases[] = {
      {50, 2400, 10, 1, 0},       // nothing at or below: all zero, one minute
      {100, 2400, 10, 50, 1000},  // equal level taken
      {150, 2400, 70, 1, 1000},   // used more than the limit
      {250, 2400, 0, 90, 2000},   // the first of two equal records
      {250, 33600, 0, 90, 7777},  // any other speed
  };
  for (const Case& c : cases) {
    DoorRig rig("limits");
    rig.write_file("SYS/LIMITS.RA",
                   limits({{100, 60, 1000}, {200, 90, 2000}, {200, 5, 5}, {300, 120, 3000}}));
    rig.run([&] {
      state.system_path = "SYS\\";
      // This folder does not exist in the rig, so LIMITS.RA can only be found through the system
      // folder.
      state.start_dir_slash = "NOWHERE\\";
      exitinfo.baud = c.baud;
      exitinfo.minutes_used = c.used;
      // 999 matches no expected result, so a field left unwritten fails the check, even for level
      // 50, where no record applies.
      exitinfo.minutes_left = 999;
      apply_security(c.level);
      EXPECT_EQ(exitinfo.security, c.level);
      EXPECT_EQ(exitinfo.minutes_left, c.minutes_left) << c.level;
      EXPECT_EQ(exitinfo.download_limit, c.download_limit) << c.level;
    });
  }
}

TEST(Limits, MissingFileChangesOnlyTheLevelAShortRecordIsARunTimeError) {
  DoorRig rig("limits_missing");
  rig.run([&] {
    exitinfo.minutes_left = 12;
    apply_security(300);
    EXPECT_EQ(exitinfo.security, 300);
    EXPECT_EQ(exitinfo.minutes_left, 12);
  });
  auto b = limits({{100, 60, 1000}});
  // One whole record and 40 bytes of a second. Level 300 already has a match in the first, but the
  // search reads on for a better one, and the short read ends the run with error 100.
  b.resize(120);
  rig.write_file("LIMITS.RA", b);
  EXPECT_EQ(rig.run([&] { apply_security(300); }), 100);
}

TEST(Limits, AFileThatOpensButCannotBeReadIsARunTimeErrorNotTheOtherFolders) {
  DoorRig rig("limits_unreadable");
  rig.write_file("LIMITS.RA", limits({{100, 60, 1000}}));
  rig.write_file("SYS/LIMITS.RA", limits({{100, 45, 1000}}));
  int code = rig.run([&] {
    state.start_dir_slash = "";
    state.system_path = "SYS\\";
    // Another node holds a lock on the first record: the open works, the read is refused.
    std::uint16_t other = 0;
    ASSERT_EQ(dos_open("LIMITS.RA", 0x40, other), 0);
    ASSERT_EQ(dos_lock_range(other, 0, 80, true), 0);
    exitinfo.minutes_left = 12;
    apply_security(300);
    ADD_FAILURE() << "went on with " << exitinfo.minutes_left << " minutes";
  });
  EXPECT_EQ(code, 5) << "DOS's access denied as the run-time error";
}

TEST(Paging, ModeFromPageStatAndTheHours) {
  // A number is passed on as it stands, even 7, with or without a line end. Text that is no number
  // and an empty file both give mode 1.
  struct Case {
    const char* stat;
    std::uint8_t mode;
  } cases[] = {{"2\r\n", 2}, {"3", 3}, {"x\r\n", 1}, {"", 1}, {"7\r\n", 7}};
  for (const Case& c : cases) {
    DoorRig rig("pagestat");
    rig.write_file("PageStat.RA", c.stat);
    rig.run([&] { EXPECT_EQ(paging_mode(), c.mode) << c.stat; });
  }
  // Both ends are excluded: 08:00 and 22:00 themselves are refused. A start later than the end
  // runs over midnight, so 22:00 to 06:00 takes in 23:00 and 05:00 but not noon. Two empty strings
  // set no limit.
  struct Hours {
    const char *start, *end, *now;
    bool allowed;
  } hours[] = {{"08:00", "22:00", "08:01", true},  {"08:00", "22:00", "21:59", true},
               {"08:00", "22:00", "08:00", false}, {"08:00", "22:00", "22:00", false},
               {"22:00", "06:00", "23:00", true},  {"22:00", "06:00", "05:00", true},
               {"22:00", "06:00", "12:00", false}, {"", "", "12:00", true}};
  for (const Hours& h : hours)
    EXPECT_EQ(paging_hours_allow(h.start, h.end, h.now), h.allowed) << h.now;
}

TEST(Paging, SetModeWritesPageStatAndAnUnknownModeMeansTheHours) {
  DoorRig rig("set_paging");
  rig.dos->hour = 12;
  rig.dos->minute = 0;
  rig.run([&] {
    set_paging_mode(2);
    EXPECT_FALSE(paging_allowed_now());
    set_paging_mode(3);
    EXPECT_TRUE(paging_allowed_now());
    set_paging_mode(9);
    // Each entry gets the same hours, so the result does not depend on which one applies. Noon
    // lies outside 08:00 to 10:00.
    for (auto& s : state.paging_start) s = "08:00";
    for (auto& e : state.paging_end) e = "10:00";
    EXPECT_FALSE(paging_allowed_now());
  });
  EXPECT_EQ(rig.read_file("PageStat.RA"), "9\r\n");
}

TEST(NodeFiles, UserDoesIsRemovedAndAMissingOneIsNoError) {
  DoorRig rig("userdoes");
  rig.write_file("NODES/UserDoes.4", "door");
  rig.run([&] {
    state.node = 4;
    // The spaces around the name and the missing closing backslash must not keep the path from
    // reaching NODES/UserDoes.4.
    state.node_dir = " NODES ";
    remove_userdoes();
    remove_userdoes();
  });
  EXPECT_FALSE(rig.exists("NODES/UserDoes.4"));
}
