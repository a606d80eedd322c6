// A shell-out from a program in the terminal front-end: the child gets the terminal in its
// ordinary (cooked) mode, its output reaches the person, and the program takes the terminal
// back and goes on. Runs in a forked process on a pseudo-terminal of its own.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "host/launcher.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/runtime.h"
#include "tests/support/host_commands.h"

namespace {

void program_that_shells_out() {
  std::string shell = dos_getenv("COMSPEC").value_or("/bin/sh");
  // "icanon" alone means the line discipline is back in its ordinary mode for the child.
  if (dos_exec(shell, "/C printf CHILD-; stty -a | grep -ow -- -icanon || printf COOKED") != 0)
    halt(9);
  halt(dos_exit_code() & 0xFF);
}

TEST(TerminalShellOut, TheChildGetsTheTerminalAndGivesItBack) {
  int master = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ProgramInfo program{"shellprobe", "shells out", {}, program_that_shells_out};
    _exit(launch(program, {"--display=terminal", "--audio=none"}));
  }
  const std::string seen = read_until_closed(master, std::chrono::seconds(20));
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_NE(seen.find("CHILD-COOKED"), std::string::npos) << seen.substr(0, 400);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // the child's grep found nothing to print: code 0
}

}  // namespace
