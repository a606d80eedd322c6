// Host programs for load-and-execute; see host_program.h.
#include "platform/host_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

// Starts one host program in a given directory, waits for it to end and turns its wait status into
// the result that DOS reports. The child's directory, streams and signal actions are prepared as
// spawn settings, so they never touch the calling process. The caller changes just its own SIGINT
// and SIGQUIT actions, and puts them back once the child is gone.
extern char** environ;

HostProgramResult run_host_program(const std::vector<std::string>& argv,
                                   const std::filesystem::path& dir, ChildStdio stdio) {
  HostProgramResult result;
  if (argv.empty() || argv[0].empty()) {
    result.error = ENOENT;
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn finds the end of the arguments by this null; the pointers before it borrow from
  // argv.
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  if (stdio == ChildStdio::detached) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  }
  // As system() does: the child gets the default signal actions (a caller's line may have
  // set SIGPIPE aside), and Ctrl+C at the terminal stops the child, not the door waiting.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
  // Ignored signals stay ignored across an exec, so without these defaults the child would inherit
  // the SIG_IGN set below.
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  struct sigaction ignore {
  }, saved_int{}, saved_quit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved_int);
  sigaction(SIGQUIT, &ignore, &saved_quit);
  pid_t pid = 0;
  int e = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  if (e == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  sigaction(SIGINT, &saved_int, nullptr);
  sigaction(SIGQUIT, &saved_quit, nullptr);
  if (e != 0) {
    // posix_spawn returns the error number itself.
    result.error = e;
    return result;
  }
  result.started = true;
  if (WIFEXITED(status)) {
    result.code = static_cast<std::uint8_t>(WEXITSTATUS(status));
  } else {
    result.how = 1;
  }
  return result;
}
