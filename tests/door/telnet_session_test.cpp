// The test door for a real caller: it listens on a loopback port, Debian's telnet in a tmux
// pane calls it, and the pane must show what a caller's terminal shows. Closing the caller's
// connection must end the door as a lost carrier with the drop file written back. Real clock:
// the link is a real socket.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/door_rig.h"

namespace {
namespace fs = std::filesystem;

std::string run_out(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A port nobody listens on now: the kernel's pick for a socket bound to port 0.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool wait_for(const std::function<bool()>& ready, int tenths = 100) {
  for (int i = 0; i < tenths; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}
}  // namespace

TEST(TelnetCaller, SeesTheDoorsColoursAndPlacingAndItsKeysArriveHangingUpEndsTheCall) {
  if (!have("telnet") || !have("tmux")) GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  fs::path dir = door_scratch_dir("telnet");
  fs::create_directories(dir / "DROP");
  auto drop = exitinfo_bytes([](auto& b) {
    put_pstring_at(b, 241, "Jane Doe");
    put_u16_at(b, 1293, 30);
    put_u16_at(b, 721, 10);
    b[675] = 0x0A;
    b[2263] = 1;
  });
  std::ofstream(dir / "DROP" / "EXITINFO.BBS", std::ios::binary)
      .write(reinterpret_cast<const char*>(drop.data()), static_cast<std::streamsize>(drop.size()));
  int port = free_port();
  pid_t door = ::fork();
  if (door == 0) {
    std::string bin = QUERN_BINARY_DIR "/tests/testdoor";
    std::string fossil = "--fossil=listen:127.0.0.1:" + std::to_string(port);
    std::string dir_opt = "--dir=" + dir.string();
    std::freopen((dir / "door.out").c_str(), "w", stdout);
    ::execl(bin.c_str(), bin.c_str(), fossil.c_str(), "--clock=real", "--display=none",
            dir_opt.c_str(), "--", "/D DROP /P1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string server = "quern-door-" + std::to_string(::getpid());
  std::string tm = "tmux -L " + server + " ";
  // The door may take a moment to listen: the caller dials until it answers.
  std::string dial =
      "until telnet 127.0.0.1 " + std::to_string(port) + "; do sleep 0.2; done; sleep 60";
  std::system((tm + "new-session -d -x 80 -y 25 \"" + dial + "\"").c_str());
  auto pane = [&] { return run_out(tm + "capture-pane -p -e"); };
  bool greeted = wait_for([&] { return pane().find("Q quits") != std::string::npos; });
  EXPECT_TRUE(greeted) << pane();
  std::system((tm + "send-keys Up").c_str());
  std::system((tm + "send-keys x").c_str());
  bool echoed = wait_for([&] { return pane().find("key 120") != std::string::npos; });
  EXPECT_TRUE(echoed) << pane();
  std::string shown = pane();
  std::string plain = run_out(tm + "capture-pane -p");
  // Yellow on blue for the title, green for the help line, each where the door put it.
  EXPECT_NE(shown.find("\x1b[1m\x1b[33m\x1b[44m quern test door"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\x1b[32mQ quits"), std::string::npos) << shown;
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < plain.size();) {
    std::size_t end = plain.find('\n', at);
    rows.push_back(plain.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(rows[2].substr(0, 15), "Hello, Jane Doe");
  EXPECT_EQ(rows[4].substr(0, 16), "         Q quits");
  EXPECT_EQ(rows[6], "key 0,72");
  EXPECT_EQ(rows[7], "key 120");

  std::system((tm + "kill-server").c_str());  // the caller hangs up
  int status = -1;
  bool ended = wait_for([&] { return ::waitpid(door, &status, WNOHANG) == door; }, 150);
  if (!ended) {
    ::kill(door, SIGKILL);
    ::waitpid(door, &status, 0);
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(read_all(dir / "DROP" / "DOOR1.LOG").find("Carrier lost."), std::string::npos);
  std::string back = read_all(dir / "DROP" / "EXITINFO.BBS");
  ASSERT_EQ(back.size(), 2363u);
  EXPECT_EQ(static_cast<std::uint8_t>(back[1293]), 30) << "no whole minute went by";
  EXPECT_EQ(static_cast<std::uint8_t>(back[721]), 10);
  fs::remove_all(dir);
}
