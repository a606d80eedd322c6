// The scroller as a person starts it: through the launcher, keys from a --keys script on the
// sim clock, the screen looked at just before each key lands.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "content/scroller_picture.h"
#include "host/launcher.h"
#include "platform/pc.h"
#include "platform/runtime/crt.h"
#include "screenfx/screenfx.h"
#include "scroller/scroller.h"
#include "tests/support/scheduled_actions.h"

namespace {
// The first picture row on the screen, or -1 when the screen is not a window of the picture.
int window_row(Machine& m) {
  const std::uint8_t* screen = m.host_ptr(std::uint32_t{TEXT_SEGMENT} << 4);
  for (int p = 0; p <= 39; ++p)
    if (std::memcmp(screen, scroller_picture.data() + p * scroller::ROW_BYTES,
                    25 * scroller::ROW_BYTES) == 0)
      return p;
  return -1;
}
}  // namespace

TEST(ScrollerThroughTheLauncher, ScriptedKeysMoveTheWindowAndEscEnds) {
  // One key every 100 ms from 100 ms on; the screen is read 10 ms before each.
  const char* keys = "--keys=gap 100ms; wait 100ms; Down; PgDn; End; Up; Home; Esc";
  std::vector<int> seen;
  std::unique_ptr<ScheduledActions> probe;
  LaunchHooks hooks;
  hooks.on_start = [&](Pc& pc) {
    Machine& m = pc.machine;
    probe = std::make_unique<ScheduledActions>(m);
    for (int i = 1; i <= 6; ++i)
      probe->at(i * 100 * NS_PER_MS - 10 * NS_PER_MS,
                [&m, &seen] { seen.push_back(window_row(m)); });
  };
  hooks.on_exit = [&](Pc&, int) { probe.reset(); };
  ProgramInfo program{"scroller",
                      "test",
                      {crt_init, screenfx::screenfx_init},
                      scroller::scroller_main,
                      USES_KEYBOARD};
  EXPECT_EQ(launch(program, {"--display=none", "--clock=sim", keys}, hooks), 0);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 26, 39, 38, 0}));
}

TEST(ScrollerThroughTheLauncher, AScriptThatEndsWithoutEscStopsTheRunInsteadOfHanging) {
  ProgramInfo program{"scroller",
                      "test",
                      {crt_init, screenfx::screenfx_init},
                      scroller::scroller_main,
                      USES_KEYBOARD};
  testing::internal::CaptureStderr();
  int code = launch(program, {"--display=none", "--clock=sim", "--keys=wait 100ms; Down"});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 3);
  EXPECT_NE(err.find("waits for input"), std::string::npos) << err;
}
