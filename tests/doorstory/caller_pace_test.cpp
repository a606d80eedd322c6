// doorstory keeps the local screen's pace for a caller on a telnet line. Both runs go through
// the launcher on the sim clock, once alone and once as a door whose caller is a telnet link
// on a socket pair (--fossil=fd:N, the link a BBS host hands over), so the times compared are
// virtual ones: when the picture begins (the mode set locally, the first half block handed
// to the FOSSIL for the caller) and when the story ends. A link's own wait for the next look
// at the line once made every sweep step longer than the local one.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "door/door_init.h"
#include "door/text_utils.h"
#include "doorstory/story.h"
#include "host/launcher.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/crt.h"
#include "tests/support/door_rig.h"

namespace fs = std::filesystem;

namespace {

const ProgramInfo DOORSTORY{
    "doorstory",
    "test",
    {crt_init, door::text_utils_init, door::door_init, doorstory::doorstory_init},
    doorstory::doorstory_main,
    USES_SERIAL | USES_KEYBOARD};

constexpr std::uint8_t UPPER_HALF = 0xDF, LOWER_HALF = 0xDC;

struct Timing {
  int code = -1;
  double picture_s = -1;  // the mode set locally; the first half block for a caller
  double end_s = -1;
  std::size_t sent = 0;  // bytes handed to the FOSSIL
};

double seconds(VirtualTime t) {
  return static_cast<double>(t) / static_cast<double>(NS_PER_SECOND);
}

Timing run(const fs::path& dir, const std::vector<std::string>& extra, bool caller) {
  Timing timing;
  LaunchHooks hooks;
  hooks.on_start = [&](Pc& pc) {
    Machine& m = pc.machine;
    if (!caller) {
      FarPtr bios = m.get_vector(0x10);
      m.set_vector(0x10, m.install_native([&, bios](Regs& r) {
        if (r.ax == 0x0013 && timing.picture_s < 0) timing.picture_s = seconds(m.now());
        m.call_far(bios, r);
      }));
      return;
    }
    FarPtr fossil = m.get_vector(0x14);
    m.set_vector(0x14, m.install_native([&, fossil](Regs& r) {
      bool send = r.ah() == 0x01;
      std::uint8_t byte = r.al();
      m.call_far(fossil, r);
      if (!send) return;
      ++timing.sent;
      if ((byte == UPPER_HALF || byte == LOWER_HALF) && timing.picture_s < 0)
        timing.picture_s = seconds(m.now());
    }));
  };
  hooks.on_exit = [&](Pc& pc, int code) {
    timing.code = code;
    timing.end_s = seconds(pc.machine.now());
  };
  std::vector<std::string> options = {"--display=none", "--clock=sim", "--dir=" + dir.string()};
  options.insert(options.end(), extra.begin(), extra.end());
  launch(DOORSTORY, options, hooks);
  return timing;
}

}  // namespace

TEST(DoorstoryPace, ATelnetCallersStoryKeepsTheLocalScreensPace) {
  fs::path dir = door_scratch_dir("doorstory_pace");
  fs::create_directories(dir / "DROP");
  fs::copy_file(fs::path(QUERN_BINARY_DIR) / "doorstory" / "quernaxe.dat", dir / "quernaxe.dat");
  auto drop = exitinfo_bytes([](auto& b) {
    put_pstring_at(b, 241, "Ingrid B.");
    put_u16_at(b, 1293, 30);
    b[675] = 0x0A;  // ANSI, clear screens
    b[2263] = 1;    // status page 1 for the sysop
  });
  std::ofstream(dir / "DROP" / "EXITINFO.BBS", std::ios::binary)
      .write(reinterpret_cast<const char*>(drop.data()), static_cast<std::streamsize>(drop.size()));

  Timing local = run(dir, {}, false);
  ASSERT_EQ(local.code, 0);

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The caller reads everything as it comes, so the line never holds the door back.
  std::size_t received = 0;
  std::thread caller([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(pair[1], buffer, sizeof buffer)) > 0;)
      received += static_cast<std::size_t>(n);
  });
  Timing door = run(dir, {"--fossil=fd:" + std::to_string(pair[0]), "--", "/D DROP /P1"}, true);
  ::shutdown(pair[0], SHUT_RDWR);
  caller.join();
  ::close(pair[0]);
  ::close(pair[1]);

  EXPECT_EQ(door.code, 0);
  EXPECT_GT(door.sent, 150'000u) << "the whole story went to the caller";
  EXPECT_GE(received, door.sent);
  EXPECT_GT(local.picture_s, 21.0);
  EXPECT_LT(local.picture_s, 24.0);
  EXPECT_NEAR(door.picture_s, local.picture_s, 0.5)
      << "local " << local.picture_s << " s, caller " << door.picture_s << " s";
  EXPECT_NEAR(door.end_s, local.end_s, 1.0)
      << "local " << local.end_s << " s, caller " << door.end_s << " s";
  fs::remove_all(dir);
}
