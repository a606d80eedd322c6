// The whole intro on the sim clock, headless: how much virtual time it covers per second of
// host time. The wall time counts from the launcher's start of the program to its exit, so
// the launcher's own option parsing is left out; the process as a whole is for a timer
// outside. Options after the program name go to the launcher, e.g.
//   bench_intro_sim_speed --dir=build/intro [--runs=N] [--audio=wav:/dev/shm/intro.wav]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/launcher.h"
#include "intro/intro.h"
#include "platform/machine.h"
#include "platform/pc.h"

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> options{"--clock=sim", "--display=none", "--audio=none"};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0)
      runs = std::max(1, std::atoi(argv[i] + 7));
    else
      options.emplace_back(argv[i]);
  }
  ProgramInfo program{"intro", "bench", intro::intro_unit_inits(), intro::intro_main,
                      USES_SOUND | USES_EMS};
  std::vector<double> walls;
  double virtual_seconds = 0;
  int code = 0;
  for (int run = 0; run <= runs; ++run) {  // run 0 warms the caches and is not counted
    std::chrono::steady_clock::time_point start;
    double wall = 0;
    LaunchHooks hooks;
    hooks.on_start = [&](Pc&) { start = std::chrono::steady_clock::now(); };
    hooks.on_exit = [&](Pc& pc, int) {
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      virtual_seconds = static_cast<double>(pc.machine.now()) / NS_PER_SECOND;
    };
    code = launch(program, options, hooks);
    if (run > 0) walls.push_back(wall);
  }
  std::sort(walls.begin(), walls.end());
  const double wall = walls[walls.size() / 2];
  std::printf("exit code %d\nvirtual %.2f s, wall %.4f s (median of %d): %.0fx real time\n", code,
              virtual_seconds, wall, runs, wall > 0 ? virtual_seconds / wall : 0.0);
  return code;
}
