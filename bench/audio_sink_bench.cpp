// Feeds the SDL audio sink the way the virtual card does in the real clock: a piece of
// frames every few milliseconds, on schedule, at the card's rate, for a while, and reports
// how often the audio thread found the ring short (underruns) and how many frames did not
// fit. Without a sound card, run it with SDL_AUDIODRIVER=dummy.
//   audio_sink_bench [SECONDS] [CARD_RATE] [PIECE_MS]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl_audio_sink.h"

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  std::uint32_t rate = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 22050;
  int piece_ms = argc > 3 ? std::atoi(argv[3]) : 10;
  if (seconds <= 0 || rate < 4000 || rate > 48000 || piece_ms < 1 || piece_ms > 100) {
    std::fprintf(stderr, "usage: audio_sink_bench [SECONDS] [CARD_RATE 4000-48000] [PIECE_MS]\n");
    return 2;
  }
  std::string error;
  auto sink = SdlAudioSink::open(error);
  if (!sink) {
    std::fprintf(stderr, "audio_sink_bench: no audio device (%s); try SDL_AUDIODRIVER=dummy\n",
                 error.c_str());
    return 1;
  }
  // A quiet 440 Hz tone, produced in pieces exactly on their moments.
  const std::size_t total = static_cast<std::size_t>(seconds * rate);
  const std::size_t piece = rate * piece_ms / 1000;
  std::vector<std::int16_t> frames(piece * 2);
  auto start = std::chrono::steady_clock::now();
  for (std::size_t done = 0; done < total; done += piece) {
    for (std::size_t i = 0; i < piece; ++i) {
      auto v = static_cast<std::int16_t>(3000 * std::sin(2 * M_PI * 440.0 * (done + i) / rate));
      frames[i * 2] = frames[i * 2 + 1] = v;
    }
    std::this_thread::sleep_until(start +
                                  std::chrono::duration<double>(static_cast<double>(done) / rate));
    sink->write(frames.data(), piece, rate);
  }
  // Counted while the card still plays: the ring running dry after the end is no underrun.
  std::uint64_t underruns = sink->underruns();
  std::printf(
      "SDL audio sink, %.1f s at %u Hz in %d ms pieces to a %u Hz device: %llu "
      "underruns, %llu frames dropped\n",
      seconds, rate, piece_ms, sink->device_rate(), static_cast<unsigned long long>(underruns),
      static_cast<unsigned long long>(sink->frames_dropped()));
  return 0;
}
