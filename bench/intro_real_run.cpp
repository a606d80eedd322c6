// Runs the intro as a person would (real clock, the window or another display, the audio
// device) and reports what it cost: host CPU time against wall time, and how often the audio
// device ran dry. Options after the program name go to the launcher, e.g.
//   SDL_AUDIODRIVER=dummy xvfb-run bench_intro_real_run --dir=build/intro
// The window is closed by the bench once the show is over.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/launcher.h"
#include "host/sdl_audio_sink.h"
#include "intro/intro.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> options(argv + 1, argv + argc);
  options.insert(options.begin(), "--clock=real");
  ProgramInfo program{"intro", "bench", intro::intro_unit_inits(), intro::intro_main,
                      USES_SOUND | USES_EMS};
  SdlAudioSink* device = nullptr;
  double cpu_start = 0;
  std::chrono::steady_clock::time_point wall_start;
  double cpu = 0, wall = 0;
  std::uint64_t underruns = 0;
  bool have_device = false;
  LaunchHooks hooks;
  std::atomic<bool> done{false};
  std::thread watcher;
  hooks.on_start = [&](Pc& pc) {
    Machine& m = pc.machine;
    device = dynamic_cast<SdlAudioSink*>(m.audio_sink());
    cpu_start = cpu_seconds();
    wall_start = std::chrono::steady_clock::now();
    if (device != nullptr && std::getenv("QUERN_BENCH_VERBOSE") != nullptr)
      watcher = std::thread([&] {
        std::uint64_t seen = 0;
        while (!done) {
          std::uint64_t n = device->underruns();
          if (n != seen) {
            double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start)
                           .count();
            std::printf("underrun at %.2f s\n", t);
            seen = n;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
  };
  hooks.on_exit = [&](Pc& pc, int) {
    Machine& m = pc.machine;
    cpu = cpu_seconds() - cpu_start;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    have_device = device != nullptr;
    if (device != nullptr) underruns = device->underruns();
    m.request_close();  // no wait for the window to be closed
    done = true;
    if (watcher.joinable()) watcher.join();
  };
  int code = launch(program, options, hooks);
  std::printf("exit code %d\nwall %.2f s, cpu %.2f s: %.2f %% of one core\n", code, wall, cpu,
              wall > 0 ? 100.0 * cpu / wall : 0.0);
  if (have_device)
    std::printf("audio device underruns: %llu\n", static_cast<unsigned long long>(underruns));
  else
    std::printf("no audio device\n");
  return code;
}
