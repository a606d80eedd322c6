// Render speed of s3m2wav as shipped against xmp and openmpt123 on the same modules: each tool
// renders the whole song to a 44 100 Hz 16-bit stereo WAV (nearest-neighbour interpolation)
// on tmpfs, as a separate process; the tools take turns, and the median of the runs counts.
// Each run writes a new file (the last run's is deleted before the clock starts), as a person
// rendering a song would.
// Prints each tool's speed in times real time and the ratio to the faster of the two peers;
// where the faster peer's song is of another length, also quern's speed over that length.
// Beside them, the floor: the speed of a process that only starts and writes a file of quern's
// size, and the ratio it would get, which no renderer whose output goes to a file can pass.
//   render_bench [--runs=N] [--s3m2wav=PATH] [MODULE.s3m ...]
// Without modules: the shared real song and the release's module.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {
constexpr int DEFAULT_RUNS = 5;
constexpr std::uint32_t WAV_HEADER_BYTES = 44;
constexpr double BYTES_PER_SECOND = 44100.0 * 4;

// Runs the command with its output thrown away; the wall time in seconds, or -1 on failure.
double timed_run(const std::vector<std::string>& argv, const fs::path& output) {
  std::error_code ignored;
  fs::remove(output, ignored);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? d.count() : -1;
}

// Relies on the shell's exit status: `command -v` returns 0 only when it finds the tool on the
// PATH.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

double median(std::vector<double> v) {
  if (v.empty() || std::count(v.begin(), v.end(), -1.0) > 0) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Seconds of audio in a 16-bit stereo 44.1 kHz WAV, from its size.
double wav_seconds(const fs::path& wav) {
  std::error_code ec;
  const auto size = fs::file_size(wav, ec);
  return ec || size < WAV_HEADER_BYTES ? 0 : (size - WAV_HEADER_BYTES) / BYTES_PER_SECOND;
}

fs::path scratch_folder() {
  const fs::path shm = "/dev/shm";  // tmpfs: the disk is not what is measured
  const fs::path base =
      fs::is_directory(shm) && ::access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path();
  return base / ("quern_render_bench_" + std::to_string(::getpid()));
}
}  // namespace

int main(int argc, char** argv) {
  int runs = DEFAULT_RUNS;
  std::string s3m2wav = QUERN_S3M2WAV;  // another build of it, to compare two versions
  std::vector<fs::path> modules;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0)
      runs = std::max(1, std::atoi(argv[i] + 7));
    else if (std::strncmp(argv[i], "--s3m2wav=", 10) == 0)
      s3m2wav = argv[i] + 10;
    else
      modules.emplace_back(argv[i]);
  }
  if (modules.empty()) {
    modules.emplace_back(QUERN_SOURCE_DIR "/../shared/data/s3m/mm2flash.s3m");
    modules.emplace_back(QUERN_BINARY_DIR "/content/cp-quern.s3m");
  }
  const fs::path work = scratch_folder();
  fs::create_directories(work);
  const bool xmp = have("xmp"), openmpt = have("openmpt123");

  std::printf("%d runs each, output in %s\n", runs, work.parent_path().c_str());
  std::printf("%-20s %7s %9s %9s %9s %7s %9s %8s\n", "module", "song s", "quern x", "xmp x",
              "openmpt x", "ratio", "floor x", "at floor");
  for (const fs::path& module : modules) {
    if (!fs::exists(module)) {
      std::printf("%-20s (missing: %s)\n", module.filename().c_str(), module.c_str());
      continue;
    }
    const fs::path input = work / module.filename();
    fs::copy_file(module, input, fs::copy_options::overwrite_existing);
    const std::vector<std::string> ours{s3m2wav, input.string(), (work / "quern.wav").string()};
    const std::vector<std::string> theirs_xmp{
        "xmp",         "-q", "-i", "nearest", "-f", "44100", "-o", (work / "xmp.wav").string(),
        input.string()};
    // openmpt123 writes INPUT.s3m.wav beside its input.
    const std::vector<std::string> theirs_openmpt{
        "openmpt123", "--render", "--force",    "--samplerate", "44100",
        "--filter",   "1",        "--no-float", "-q",           input.string()};
    // The floor writes as many bytes as quern's file has: known once quern has run.
    std::vector<std::string> floor{QUERN_WRITE_FLOOR, "0", (work / "floor.wav").string()};
    std::vector<double> t_ours, t_xmp, t_openmpt, t_floor;
    for (int i = -1; i < runs; ++i) {  // run -1 warms the caches and is not counted
      const double a = timed_run(ours, work / "quern.wav");
      if (i < 0) {
        std::error_code ec;
        const auto bytes = fs::file_size(work / "quern.wav", ec);
        floor[1] = std::to_string(ec ? 0 : bytes);
      }
      const double b = xmp ? timed_run(theirs_xmp, work / "xmp.wav") : -1;
      const double c = openmpt ? timed_run(theirs_openmpt, fs::path(input.string() + ".wav")) : -1;
      const double d = timed_run(floor, work / "floor.wav");
      if (i < 0) continue;
      t_ours.push_back(a), t_xmp.push_back(b), t_openmpt.push_back(c), t_floor.push_back(d);
    }
    // Each tool's speed over the length it rendered itself: where they disagree on the song's
    // end, no tool is timed over audio it did not make.
    const double song = wav_seconds(work / "quern.wav");
    const double xmp_song = wav_seconds(work / "xmp.wav");
    const double openmpt_song = wav_seconds(input.string() + ".wav");
    auto speed = [](double seconds, double t) { return t > 0 ? seconds / t : 0.0; };
    const double ours_x = speed(song, median(t_ours));
    const double xmp_x = speed(xmp_song, median(t_xmp));
    const double openmpt_x = speed(openmpt_song, median(t_openmpt));
    const double floor_x = speed(song, median(t_floor));
    const double faster = std::max(xmp_x, openmpt_x);
    std::printf("%-20s %7.2f %9.0f %9.0f %9.0f %7.2f %9.0f %8.2f\n", module.filename().c_str(),
                song, ours_x, xmp_x, openmpt_x, faster > 0 ? ours_x / faster : 0.0, floor_x,
                faster > 0 ? floor_x / faster : 0.0);
    if (std::abs(xmp_song - song) > 0.5 || std::abs(openmpt_song - song) > 0.5)
      std::printf("%-20s lengths differ: xmp %.2f s, openmpt123 %.2f s\n", "", xmp_song,
                  openmpt_song);
    // Where the faster peer ends a song quern renders elsewhere, the same work for both: quern
    // renders the peer's length too (playing on through the wrap), so a start-up paid over a
    // shorter song does not weigh on the ratio alone.
    const double faster_song = xmp_x >= openmpt_x ? xmp_song : openmpt_song;
    if (faster > 0 && song > 0 && std::abs(faster_song - song) > 0.5) {
      std::vector<std::string> same = ours;
      same.insert(same.begin() + 1, "--seconds=" + std::to_string(faster_song));
      std::vector<double> t_same;
      for (int i = -1; i < runs; ++i) {
        const double t = timed_run(same, work / "quern.wav");
        if (i >= 0) t_same.push_back(t);
      }
      const double same_x = speed(wav_seconds(work / "quern.wav"), median(t_same));
      std::printf("%-20s at the faster peer's length, %.2f s: quern %.0fx, ratio %.2f\n", "",
                  faster_song, same_x, same_x / faster);
    }
  }
  std::printf(
      "x = the length each tool rendered / the median wall time of its whole process; ratio = "
      "quern / the faster peer; floor x = the same length / a process that only starts and writes "
      "quern's file; at floor = its ratio\n");
  fs::remove_all(work);
  return 0;
}
