// Render speed of the intro's player and mixer against xmp and openmpt123 on the same modules:
// each renders the song once to a 44 100 Hz 16-bit stereo WAV with nearest-neighbour
// interpolation; the best of three runs counts. Prints each tool's speed in times real time.
//   render_bench [MODULE.s3m ...]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "module/s3m2wav/render.h"

namespace fs = std::filesystem;

namespace {
constexpr int RUNS = 3;

// Keeps the shortest of RUNS wall-clock times, since other load on the host can only lengthen a
// run. The first failed run gives up at once with -1, which main's speed() turns into 0.
double best_seconds(const std::function<bool()>& run) {
  double best = 1e30;
  for (int i = 0; i < RUNS; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!run()) return -1;
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

// Relies on the shell's exit status: `command -v` returns 0 only when it finds the tool on the
// PATH.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> modules;
  for (int i = 1; i < argc; ++i) modules.emplace_back(argv[i]);
  if (modules.empty()) {
    modules.emplace_back(QUERN_SOURCE_DIR "/../shared/data/s3m/mm2flash.s3m");
    modules.emplace_back(QUERN_BINARY_DIR "/content/cp-quern.s3m");
  }
  // The process id in the name keeps two benches running at the same time out of each other's
  // files.
  const fs::path work = fs::temp_directory_path() / ("quern_bench_" + std::to_string(::getpid()));
  fs::create_directories(work);
  const bool xmp = have("xmp"), openmpt = have("openmpt123");

  std::printf("%-16s %8s %10s %10s %10s %8s\n", "module", "song s", "quern x", "xmp x", "openmpt x",
              "ratio");
  for (const fs::path& module : modules) {
    if (!fs::exists(module)) {
      std::printf("%-16s (missing: %s)\n", module.filename().c_str(), module.c_str());
      continue;
    }
    double song = 0;
    RenderOptions options;
    options.ems_kib = 0;  // samples in conventional memory: the same audio, no page mapping
    const double ours = best_seconds([&] {
      const RenderResult r = render_s3m(module, options);
      // Set by reference from inside the timed run, so the speeds of all three tools are worked
      // out from the length rendered here. It has to run before speed() is used.
      song = static_cast<double>(r.frames) / r.rate;
      // Writing the WAV belongs to the timed work, because the other tools write theirs within
      // their timed runs too.
      return r.loaded && write_wav(work / "quern.wav", r);
    });
    // A tool that is not installed gets the same -1 as one that fails, and both print as 0.
    const double x = !xmp ? -1 : best_seconds([&] {
      const std::string cmd = "xmp -q -i nearest -f 44100 -o " + quoted(work / "xmp.wav") + " " +
                              quoted(module) + " >/dev/null 2>&1";
      return std::system(cmd.c_str()) == 0;
    });
    // openmpt123 puts its rendered file beside its input, so it is given a copy in the work
    // directory, where remove_all clears up the result.
    fs::copy_file(module, work / module.filename(), fs::copy_options::overwrite_existing);
    const double o = !openmpt ? -1 : best_seconds([&] {
      const std::string cmd =
          "openmpt123 --render --force --samplerate 44100 --filter 1 --no-float -q " +
          quoted(work / module.filename()) + " >/dev/null 2>&1";
      return std::system(cmd.c_str()) == 0;
    });
    // Song seconds per second of work: 120 s of music rendered in 0.5 s gives 240.
    auto speed = [&](double t) { return t > 0 ? song / t : 0.0; };
    // A missing tool counts as 0 here, so the other one sets the ratio. With neither present the
    // ratio prints as 0.
    const double faster = std::max(speed(x), speed(o));
    std::printf("%-16s %8.2f %10.0f %10.0f %10.0f %8.2f\n", module.filename().c_str(), song,
                speed(ours), speed(x), speed(o), faster > 0 ? speed(ours) / faster : 0.0);
  }
  std::printf("ratio = quern's speed / the faster other tool's (aim: 3 or more)\n");
  fs::remove_all(work);
  return 0;
}
