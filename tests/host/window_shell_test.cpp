// A shell-out from a program in the window: the child runs on the window's pseudo-terminal
// and its exit code comes back through function 4Dh. The window needs a display, so the test
// runs its own second half under Xvfb.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/launcher.h"
#include "platform/pc.h"
#include "platform/runtime/dos_calls.h"
#include "tests/support/host_commands.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* DIR_VARIABLE = "QUERN_WINDOW_SHELL_DIR";
std::uint16_t child_exit = 0;
std::uint16_t exec_error = 0xFFFF;

// The child runs in the DOS current directory, the --dir folder; "/C" is for COMSPEC.
void program_that_shells_out() {
  std::string shell = dos_getenv("COMSPEC").value_or("/bin/sh");
  exec_error = dos_exec(shell, "/C printf shown; printf done > child.txt; exit 5");
  child_exit = dos_exit_code();
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// The half that runs inside Xvfb, started by the test below.
TEST(WindowShellOut, InsideTheDisplay) {
  if (std::getenv(DIR_VARIABLE) == nullptr) GTEST_SKIP() << "run by WindowShellOut.ThroughXvfb";
  LaunchHooks hooks;
  hooks.on_exit = [](Pc& pc, int) { pc.machine.request_close(); };  // no lingering last screen
  ProgramInfo program{"shellprobe", "shells out", {}, program_that_shells_out};
  std::string dir = std::string("--dir=") + std::getenv(DIR_VARIABLE);
  EXPECT_EQ(launch(program, {"--display=window", "--audio=none", dir}, hooks), 0);
  EXPECT_EQ(exec_error, 0);
  EXPECT_EQ(child_exit, 5);
}

TEST(WindowShellOut, ThroughXvfb) {
  if (!have_command("Xvfb")) GTEST_SKIP() << "no Xvfb";
  ScratchDir scratch("window_shell");
  std::string self = fs::read_symlink("/proc/self/exe").string();
  // In sanitizer builds the X and D-Bus client libraries keep allocations to the end by
  // design; the window half runs without leak checks, as the other window tests do.
  std::string command = std::string(DIR_VARIABLE) + "='" + scratch.path().string() +
                        "' ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" " + in_own_xvfb() +
                        "'" + self + "' --gtest_filter=WindowShellOut.InsideTheDisplay > '" +
                        (scratch.path() / "log").string() + "' 2>&1";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(scratch.path() / "log");
  EXPECT_EQ(read_text(scratch.path() / "child.txt"), "done");
}
