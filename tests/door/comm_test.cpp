// The comm port layer over the FOSSIL double: what goes out, what is dropped, and the port
// taken again after a shell.
#include "door/comm.h"

#include <gtest/gtest.h>

#include "door/door_start.h"
#include "door/door_state.h"
#include "tests/support/door_rig.h"

using namespace door;

namespace {
// Global because the hook is set as a plain function and has nowhere of its own to keep bytes. It
// outlives a test, so the test that uses it clears it first.
std::string hooked;
void hook(std::uint8_t b) {
  hooked.push_back(static_cast<char>(b));
}
}  // namespace

TEST(Comm, WithoutAPortEverythingIsANoOp) {
  DoorRig rig("no_port");
  rig.run([&] {
    fossil_set_port(NO_PORT);
    // A byte is left waiting at the driver, so the zeros below come from the missing port and not
    // from an idle line.
    rig.fossil->type("x");
    EXPECT_EQ(fossil_status(), 0);
    EXPECT_FALSE(fossil_char_ready());
    EXPECT_EQ(fossil_receive_char(), 0);
    EXPECT_FALSE(carrier_present());
    state.carrier_forced = true;
    EXPECT_TRUE(carrier_present());
    fossil_send_string("hello");
    EXPECT_TRUE(fossil_init()) << "no port: nothing to start";
  });
  // Not one of the calls above may have reached the driver.
  EXPECT_TRUE(rig.fossil->ports_used.empty());
}

// The four strings tell the two outputs apart: ab goes to the hook only, cd to neither, ef to
// both, and gh, sent after the carrier is lost, to the hook only.
TEST(Comm, LocalCallFeedsTheHookButSendsNothingRemoteOffFeedsNeither) {
  DoorRig rig("hook");
  rig.run([&] {
    hooked.clear();
    fossil_set_port(0);
    state.output_hook = hook;
    state.local_mode = true;
    fossil_send_string("ab");
    state.local_mode = false;
    state.remote_off = true;
    rig.fossil->type("z");
    EXPECT_FALSE(fossil_char_ready()) << "a waiting byte is not seen while remote is off";
    fossil_send_string("cd");
    state.remote_off = false;
    fossil_send_string("ef");
    rig.fossil->carrier = false;
    fossil_send_string("gh");  // dropped: no carrier
    fossil_drain_output();     // returns at once without a carrier
  });
  EXPECT_EQ(hooked, "abefgh");
  EXPECT_EQ(rig.fossil->sent, "ef");
}

// The comm port counts from 1 and the FOSSIL port from 0, so 2 becomes port 1, and 0 means no
// port. The reopen returns true even when it has nothing to open, so the port and the number of
// inits tell the cases apart.
TEST(Comm, ReopenTakesThePortFromTheComPortOnlyForARemoteCallerWithAName) {
  struct Case {
    bool local;
    const char* name;
    std::uint8_t comm_port;
    std::uint16_t port;
    int inits;
  } cases[] = {{true, "Jane", 2, NO_PORT, 0},
               {false, "", 2, NO_PORT, 0},
               {false, "Jane", 2, 1, 1},
               {false, "Jane", 0, NO_PORT, 0}};
  for (const Case& c : cases) {
    DoorRig rig("reopen");
    rig.run([&] {
      fossil_set_port(NO_PORT);
      state.local_mode = c.local;
      state.comm_port = c.comm_port;
      exitinfo.user_name = c.name;
      EXPECT_TRUE(fossil_reopen());
      EXPECT_EQ(fossil_port(), c.port) << +c.comm_port << c.name;
    });
    EXPECT_EQ(rig.fossil->inits, c.inits);
  }
}

// The comm layer only reports a missing driver; the start routine, which asked for the port,
// ends the door with the driver's message.
TEST(Comm, NoDriverIsReportedAndTheStartEndsTheDoorAndPurgeSendsTheBreak) {
  DoorRig rig("no_driver");
  rig.fossil->answers = false;
  rig.run([&] {
    fossil_set_port(0);
    EXPECT_FALSE(fossil_init());
    state.comm_port = 1;
    exitinfo.user_name = "Jane Doe";
    EXPECT_FALSE(fossil_reopen());
  });
  // This has to be checked before door_start runs, because its message holds the word searched
  // for.
  EXPECT_EQ(machine().stdout_transcript().find("fossil"), std::string::npos);
  rig.write_file("DROP/EXITINFO.BBS",
                 exitinfo_bytes([](auto& b) { put_pstring_at(b, 241, "Jane"); }));
  // door_start must not return here: it leaves the door from inside with exit code 0, and only a
  // return would reach ADD_FAILURE.
  EXPECT_EQ(rig.run([&] {
    door_start("/D DROP /P1");
    ADD_FAILURE() << "the door went on without a driver";
  }),
            0);
  EXPECT_NE(machine().stdout_transcript().find("Unable to initialize fossil driver!!\r\n\a\a\a"),
            std::string::npos);
  rig.run([&] {
    fossil_set_port(0);
    state.send_break = true;
    fossil_purge_output();
  });
  EXPECT_EQ(rig.fossil->purges, 1);
  EXPECT_EQ(rig.fossil->breaks, 1);
}
