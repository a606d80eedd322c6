// The caller's socket as the BBS host gets it back: a host of today hands the door its
// telnet socket (DOOR32.SYS, or --fossil=fd:N beside EXITINFO.BBS) and, once the door has
// ended, takes the caller back to its menu with blocking reads and writes on that socket.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/bbs_host.h"
#include "tests/support/door_rig.h"

namespace {

std::string exitinfo_for_sam() {
  auto b = exitinfo_bytes([](auto& r) {
    put_pstring_at(r, 241, "Sam Spade");
    put_u16_at(r, 1293, 30);
    r[675] = 0x0A;  // ANSI, clear screens
    r[2263] = 10;   // no status bar
  });
  return {b.begin(), b.end()};
}

TEST(HostSocket, TheHostGetsItsSocketBackAsItGaveItHoweverTheDoorEnds) {
  struct Case {
    const char* name;
    HostDrop drop;
    const char* key;  // what the caller types after the greeting; empty: hangs up
    int exit_code;
  } cases[] = {
      {"DOOR32.SYS, the caller quits", HostDrop::door32, "q", 0},
      {"DOOR32.SYS, a run-time error", HostDrop::door32, "e", 2},
      {"DOOR32.SYS, the caller hangs up", HostDrop::door32, "", 0},
      {"--fossil=fd:N, the caller quits", HostDrop::exitinfo_fd, "q", 0},
      {"--fossil=fd:N, a run-time error", HostDrop::exitinfo_fd, "e", 2},
      {"--fossil=fd:N, the caller hangs up", HostDrop::exitinfo_fd, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsHostSetup setup;
    setup.drop = c.drop;
    setup.exitinfo = exitinfo_for_sam();
    BbsHost host(setup);
    LoopbackCaller caller(host.port());
    ASSERT_TRUE(caller.connected());
    ASSERT_TRUE(host.answer());
    ASSERT_TRUE(caller.wait_for("Hello, Sam Spade.")) << caller.received() << host.door_stderr();
    const bool hangs_up = *c.key == 0;
    if (hangs_up)
      caller.hang_up();
    else
      caller.send(c.key);
    EXPECT_EQ(host.wait_door(), c.exit_code) << host.door_stderr();
    EXPECT_EQ(socket_settings(host.socket()), host.settings_given())
        << "given: " << describe(host.settings_given())
        << "\nback:  " << describe(socket_settings(host.socket()));
    if (hangs_up) {
      // The caller is gone: the host's blocking read says so, it does not fail with EAGAIN.
      EXPECT_EQ(host.read_until("x").error, -1) << std::strerror(host.read_until("x").error);
      continue;
    }
    // Back at the host's menu: it writes and then waits for the caller's choice.
    ASSERT_TRUE(host.send("\r\nBack at the menu, choose: "));
    ASSERT_TRUE(caller.wait_for("Back at the menu, choose: ")) << caller.received();
    caller.send("m");
    HostRead choice = host.read_until("m");
    EXPECT_EQ(choice.error, 0) << std::strerror(choice.error);
    EXPECT_NE(choice.bytes.find('m'), std::string::npos);
  }
}

}  // namespace
