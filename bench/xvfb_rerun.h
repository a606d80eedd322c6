// For the window benchmarks: without a display, the benchmark runs itself again under
// xvfb-run, once (a marker in the environment says it already has).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Returns when there is a display to use. Otherwise it starts the benchmark again under
// xvfb-run with `argument` and returns only if that cannot be done: the exit code to end with.
inline int rerun_under_xvfb(const char* name, const char* self, const std::string& argument) {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != 0) return 0;
  if (std::getenv("QUERN_BENCH_UNDER_XVFB") != nullptr) {
    std::fprintf(stderr, "%s: xvfb-run gave no display\n", name);
    return 1;
  }
  setenv("QUERN_BENCH_UNDER_XVFB", "1", 1);
  execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", self, argument.c_str(),
         static_cast<char*>(nullptr));
  std::perror((std::string(name) + ": cannot run xvfb-run").c_str());
  return 1;
}
