// What the launcher gives a door program: a caller handed over as fd:N, the DOS clock fixed
// by --date-time, DESQview under --desqview, COMSPEC and the program's own path.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/launcher.h"
#include "platform/machine.h"
#include "platform/runtime/dos_calls.h"
#include "platform/services/fossil.h"

namespace {

std::string seen;

Regs fossil(std::uint8_t ah, std::uint8_t al = 0) {
  Regs r;
  r.ax = static_cast<std::uint16_t>((ah << 8) | al);
  machine().int86(0x14, r);
  return r;
}

void door_that_greets() {
  if (fossil(0x04).ax != FOSSIL_SIGNATURE) return;
  for (char c : std::string("hello")) fossil(0x01, static_cast<std::uint8_t>(c));
  fossil(0x08);
  seen = std::string(1, static_cast<char>(fossil(0x02).al()));  // the caller's answer
}

void door_that_greets_and_signs_off() {
  door_that_greets();
  dos_write_console("Back to the BBS.\r\n");  // for the person, not the caller
}

void door_that_looks_around() {
  DosDateTime t = dos_date_time();
  Regs dv;
  dv.ax = 0x2B01;
  dv.cx = 0x4445;
  dv.dx = 0x5351;
  machine().int86(0x21, dv);
  seen = std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) +
         " " + std::to_string(t.hour) + ":" + std::to_string(t.minute) +
         (dv.al() == 0xFF ? " no DESQview" : " DESQview") + " " + dos_program_path() + " " +
         (dos_getenv("COMSPEC").value_or("").empty() ? "no COMSPEC" : "COMSPEC");
}

ProgramInfo door(void (*main)()) {
  return ProgramInfo{"doortest", "a door for tests", {}, main};
}

TEST(DoorLaunch, ACallerHandedOverAsADescriptor) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(write(pair[1], "y", 1), 1);
  seen.clear();
  int code = launch(door(door_that_greets),
                    {"--display=none", "--audio=none", "--fossil=fd:" + std::to_string(pair[0])});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen, "y");
  std::string got(64, '\0');
  ssize_t n = read(pair[1], got.data(), got.size());
  ASSERT_GT(n, 0);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_NE(got.find("hello"), std::string::npos);  // after the telnet negotiation
  close(pair[1]);
}

// inetd or ssh style: the caller is standard input and output (pipes here, so raw bytes);
// what the program says for the person goes to standard error, never into the caller's line.
TEST(DoorLaunch, ACallerOnStandardInputAndOutput) {
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_door[0], STDIN_FILENO);
    dup2(from_door[1], STDOUT_FILENO);
    for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1]}) close(fd);
    seen.clear();
    int code = launch(door(door_that_greets_and_signs_off),
                      {"--display=none", "--audio=none", "--fossil=stdio"});
    _exit(code == 0 && seen == "y" ? 0 : 1);
  }
  close(to_door[0]);
  close(from_door[1]);
  ASSERT_EQ(write(to_door[1], "y", 1), 1);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = read(from_door[0], buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got, "hello");  // exactly the door's bytes: no telnet, no transcript
  close(to_door[1]);
  close(from_door[0]);
}

TEST(DoorLaunch, ClockDesqviewAndTheProgramsName) {
  seen.clear();
  launch(door(door_that_looks_around),
         {"--display=none", "--clock=sim", "--date-time=2026-12-24T23:59:50", "--desqview"});
  EXPECT_EQ(seen, "2026-12-24 23:59 DESQview C:\\DOORTEST.EXE COMSPEC");
  seen.clear();
  launch(door(door_that_looks_around), {"--display=none", "--clock=sim"});
  EXPECT_NE(seen.find(" no DESQview"), std::string::npos);
}

}  // namespace
