// s3mplay: plays an S3M module live through the intro's player and software mixer on the
// host's audio device, with a status line (order, pattern, row, time, the output's levels)
// and keys: Space pauses, Left/Right (or b/n) go to the previous/next order, q or Esc quits.
#include <SDL.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "host/quiet_stderr.h"
#include "module/s3m2wav/output_rate.h"
#include "module/s3mplay/live_song.h"
#include "module/s3mplay/player_keys.h"

namespace {

constexpr int EXIT_BAD_INPUT = 1;
constexpr int EXIT_USAGE = 2;
constexpr std::uint16_t DEFAULT_RATE = 44100;
constexpr std::uint32_t FRAME_BYTES = 4;  // stereo, 16-bit
constexpr double QUEUE_SECONDS = 0.12;    // audio kept queued ahead of the speaker
constexpr int CHUNKS_PER_SECOND = 100;    // one timer tick's worth at a time
constexpr int POLL_MS = 10;
constexpr int LEVEL_BAR = 16;
constexpr int LEVEL_FULL = 64;  // the mixer's levels for a full-scale 16-bit swing

constexpr std::string_view USAGE =
    "usage: s3mplay [options] FILE.s3m\n"
    "Plays a Scream Tracker 3 module live through the intro's player and software mixer.\n"
    "Stops where the song first wraps back to its restart position.\n"
    "\n"
    "  --rate=HZ   output rate, 8000..48000 (default 44100)\n"
    "  --loop      play on through the song's wraps\n"
    "  --help      this text\n"
    "\n"
    "Keys: Space pause, Left/b previous order, Right/n next order, q or Esc quit.\n"
    "Exit code: 0 after playing, 1 when the module cannot be played or no audio device\n"
    "opens, 2 for bad arguments.\n";

volatile std::sig_atomic_t interrupted = 0;  // the signal that asked to stop
void on_signal(int sig) {
  interrupted = sig;
}

// Raw keys from the terminal for as long as it lives; the modes come back on every way out.
class RawTerminal {
 public:
  RawTerminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  bool active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

// What the terminal has typed since the last look.
std::string read_typed() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return {};
  char buf[64];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// A square-root scale, so that quiet passages still move the bar.
std::string bar(std::uint16_t level) {
  int lit = std::min(
      LEVEL_BAR,
      static_cast<int>(
          std::sqrt(std::min(1.0, static_cast<double>(level) / LEVEL_FULL)) * LEVEL_BAR + 0.5));
  return std::string(static_cast<std::size_t>(lit), '#') +
         std::string(static_cast<std::size_t>(LEVEL_BAR - lit), '.');
}

std::string status_line(const SongPosition& p, double seconds, bool paused) {
  char buf[160];
  int minutes = static_cast<int>(seconds / 60);
  std::snprintf(buf, sizeof buf, "order %3u/%-3u pattern %3u row %2u  %2d:%04.1f  L %s R %s%s",
                p.order + 1u, static_cast<unsigned>(p.order_count),
                static_cast<unsigned>(p.pattern), static_cast<unsigned>(p.row), minutes,
                seconds - minutes * 60.0, bar(p.left).c_str(), bar(p.right).c_str(),
                paused ? "  (paused)" : "");
  return buf;
}

// What the speaker plays now lags what was rendered by the queue: each rendered piece's
// position is kept until its frames are heard.
struct Heard {
  std::uint64_t frame;
  SongPosition position;
};

int usage_error(const std::string& message) {
  std::fprintf(stderr, "s3mplay: %s\n%s", message.c_str(), std::string(USAGE).c_str());
  return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t rate = DEFAULT_RATE;
  bool loop = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(std::string(USAGE).c_str(), stdout);
      return 0;
    } else if (arg == "--loop") {
      loop = true;
    } else if (arg.starts_with("--rate=")) {
      auto v = parse_output_rate(arg.substr(7), 8000, 48000);
      if (!v) return usage_error("--rate wants a whole number of Hz from 8000 to 48000");
      rate = *v;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage_error("unknown option " + std::string(arg));
    } else if (file.empty()) {
      file = arg;
    } else {
      return usage_error("too many arguments");
    }
  }
  if (file.empty()) return usage_error("needs FILE.s3m");
  SongLoadFailure failure;
  std::unique_ptr<LiveSong> song = LiveSong::open(file, rate, failure);
  if (song == nullptr) {
    std::fprintf(stderr, "s3mplay: %s: %s\n", file.c_str(), describe_load_failure(failure).c_str());
    return EXIT_BAD_INPUT;
  }

  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_AudioDeviceID device = 0;
  {
    // The audio back-ends' own complaints while SDL probes stay off the screen: SDL's error
    // says why, in one line, as the intro's does.
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{}, have{};
      want.freq = rate;
      want.format = AUDIO_S16LSB;
      want.channels = 2;
      want.samples = 1024;
      // No changes allowed: SDL converts to what the device takes.
      device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
  }
  if (device == 0) {
    std::fprintf(stderr, "s3mplay: no audio device: %s\n", SDL_GetError());
    SDL_Quit();
    return EXIT_BAD_INPUT;
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  const bool show = isatty(STDERR_FILENO) != 0;
  std::fprintf(stderr, "s3mplay: %s: \"%s\", %u channel%s\n", file.c_str(), song->name().c_str(),
               song->channels(), song->channels() == 1 ? "" : "s");
  {
    RawTerminal terminal;
    SDL_PauseAudioDevice(device, 0);
    const std::uint32_t queue_target =
        static_cast<std::uint32_t>(rate * QUEUE_SECONDS) * FRAME_BYTES;
    const std::uint32_t chunk = rate / CHUNKS_PER_SECOND;
    std::uint64_t rendered = 0;  // frames given to the device
    std::deque<Heard> heard;
    KeyDecoder decoder;
    PlayState state;
    bool ending = false;
    std::string shown;
    while (interrupted == 0) {
      const std::vector<Key> keys =
          terminal.active() ? decoder.decode(read_typed()) : std::vector<Key>{};
      const bool was_paused = state.paused;
      const std::uint16_t heard_order = keys.empty()    ? 0
                                        : heard.empty() ? song->position().order
                                                        : heard.front().position.order;
      if (act_on_keys(keys, heard_order, *song, state)) {
        // Heard at once: what was queued from the old place is dropped.
        SDL_ClearQueuedAudio(device);
        heard.clear();
        ending = false;
      }
      if (state.quit) break;
      if (state.paused != was_paused) SDL_PauseAudioDevice(device, state.paused ? 1 : 0);
      const bool paused = state.paused;
      const std::uint32_t queued = SDL_GetQueuedAudioSize(device);
      if (!paused && !ending && queued < queue_target) {
        auto bytes = song->render(chunk);
        SDL_QueueAudio(device, bytes.data(), static_cast<Uint32>(bytes.size()));
        rendered += chunk;
        heard.push_back({rendered, song->position()});
        if (song->wrapped() && !loop) ending = true;
      }
      const std::uint64_t playing = rendered - SDL_GetQueuedAudioSize(device) / FRAME_BYTES;
      while (heard.size() > 1 && heard[1].frame <= playing + chunk) heard.pop_front();
      if (ending && SDL_GetQueuedAudioSize(device) == 0) break;
      if (show && !heard.empty()) {
        std::string line =
            status_line(heard.front().position, static_cast<double>(playing) / rate, paused);
        if (line != shown) {
          std::fprintf(stderr, "\r%s\033[K", line.c_str());
          shown = line;
        }
      }
      SDL_Delay(POLL_MS);
    }
    if (show) std::fputs("\n", stderr);
  }
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  return interrupted != 0 ? 128 + interrupted : 0;
}
