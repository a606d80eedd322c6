// How much CPU a program costs while it idles in a window: runs scroller (waiting for a key
// on its first screen) in an SDL window with the real clock, lets it settle for two seconds
// (start-up: SDL, the X connection, the first frames), then measures its user and system
// time over SECONDS as a share of one core; the whole run including start-up is reported
// too. Without a display it re-runs itself under xvfb-run. Target: under 2 %.
//   window_idle_bench [SECONDS]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "xvfb_rerun.h"

namespace {

constexpr double DEFAULT_SECONDS = 10.0;
constexpr double SETTLE_SECONDS = 2.0;

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}

// User plus system time of a running process so far, from /proc (fields 14 and 15).
double cpu_seconds_of(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return 0;
  char buf[1024] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::string stat(buf, n);
  std::size_t at = stat.rfind(')');  // the command name may hold spaces
  if (at == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::size_t i = at + 2;
  while (i < stat.size()) {
    std::size_t next = stat.find(' ', i);
    if (next == std::string::npos) next = stat.size();
    fields.push_back(stat.substr(i, next - i));
    i = next + 1;
  }
  if (fields.size() < 13) return 0;  // fields[0] is field 3 (state)
  double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : DEFAULT_SECONDS;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: window_idle_bench [SECONDS]\n");
    return 2;
  }
  if (int failed = rerun_under_xvfb("window_idle_bench", argv[0], std::to_string(seconds));
      failed != 0)
    return failed;

  pid_t child = fork();
  if (child == 0) {
    execl(QUERN_SCROLLER, QUERN_SCROLLER, "--display=window", "--clock=real", "--audio=none",
          static_cast<char*>(nullptr));
    std::perror("window_idle_bench: cannot run scroller");
    _exit(127);
  }
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(SETTLE_SECONDS));
  double settled_cpu = cpu_seconds_of(child);
  auto settled = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double idle_cpu = cpu_seconds_of(child) - settled_cpu;
  double idle_wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - settled).count();
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double user = seconds_of(usage.ru_utime), system = seconds_of(usage.ru_stime);
  std::printf(
      "scroller idling in a window, real clock: %.2f %% of one core over %.1f s "
      "(target under 2 %%)\n",
      100.0 * idle_cpu / idle_wall, idle_wall);
  std::printf(
      "whole run with start-up, %.1f s: user %.3f s, system %.3f s, %.2f %%; "
      "exit code %d\n",
      wall, user, system, 100.0 * (user + system) / wall,
      WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
