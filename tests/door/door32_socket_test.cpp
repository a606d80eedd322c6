// A BBS host that starts the door with DOOR32.SYS naming the caller's telnet socket, and
// nothing else: the door takes the socket it inherited. An explicit --fossil still wins.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/door/program/test_door.h"
#include "tests/support/door_rig.h"

namespace {

struct Outcome {
  int exit_code = -1;
  std::string caller_got;
};

// The door runs in a child process, as a host would start it, with one end of the pair
// inherited; the test is the caller on the other end, pressing Q at once.
Outcome call_with_door32(const std::string& fossil_option) {
  std::filesystem::path dir = door_scratch_dir("door32_socket");
  std::filesystem::create_directories(dir / "DROP");
  int pair[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::ofstream(dir / "DROP" / "DOOR32.SYS", std::ios::binary)
      << "2\r\n"
      << pair[0] << "\r\n38400\r\nhost\r\n5\r\nSam Spade\r\nsam\r\n50\r\n25\r\n1\r\n2\r\n";
  Outcome out;
  pid_t pid = fork();
  if (pid == 0) {
    close(pair[1]);
    std::vector<std::string> options{"--display=none", "--audio=none", "--dir=" + dir.string()};
    if (!fossil_option.empty()) options.push_back(fossil_option);
    options.push_back("--");
    options.push_back("/D DROP");
    _exit(launch(test_door_program(), options));
  }
  close(pair[0]);
  EXPECT_EQ(write(pair[1], "q", 1), 1);
  char buf[4096];
  for (ssize_t n; (n = read(pair[1], buf, sizeof buf)) > 0;)
    out.caller_got.append(buf, static_cast<std::size_t>(n));
  close(pair[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
  std::filesystem::remove_all(dir);
  return out;
}

TEST(Door32Socket, TheCallersSocketIsTakenFromTheDropFile) {
  Outcome o = call_with_door32("");
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_NE(o.caller_got.find("Hello, Sam Spade."), std::string::npos) << o.caller_got;
  EXPECT_NE(o.caller_got.find("Bye."), std::string::npos);
}

TEST(Door32Socket, AnExplicitFossilOptionWins) {
  // --fossil=none: no driver, so the door says so locally and the caller hears nothing.
  Outcome o = call_with_door32("--fossil=none");
  EXPECT_EQ(o.caller_got, "");
}

}  // namespace
