// SDL audio output; see sdl_audio_sink.h.
#include "host/sdl_audio_sink.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/quiet_stderr.h"

namespace {

constexpr int PREFERRED_RATE = 44100;
constexpr int CALLBACK_FRAMES = 1024;
constexpr std::size_t RING_FRAMES = 16384;  // about a third of a second
// The card's clock (virtual time, which follows the host's) and the device's crystal never
// agree exactly, and a dummy or disk device keeps time by sleeps. The ring's fill steers the
// conversion ratio by up to this much, so the cushion stays near its target instead of
// slowly running dry or over; in the steady state the pitch moves by a fraction of that.
constexpr double MAX_RATE_CORRECTION = 0.01;
}  // namespace

std::unique_ptr<SdlAudioSink> SdlAudioSink::open(std::string& error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the host handles SIGINT and SIGTERM
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlAudioSink> sink(new SdlAudioSink);
  SDL_AudioSpec want{};
  want.freq = PREFERRED_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = CALLBACK_FRAMES;
  want.callback = &SdlAudioSink::callback;
  want.userdata = sink.get();
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  sink->device_id_ = id;
  sink->device_rate_ = static_cast<std::uint32_t>(have.freq);
  sink->ring_ = std::make_unique<AudioRing>(RING_FRAMES);
  sink->converter_ = std::make_unique<RateConverter>(sink->device_rate_);
  // Start once two callbacks' worth is queued, so that the first one does not run dry.
  sink->prefill_frames_ = 2u * have.samples;
  SDL_PauseAudioDevice(id, 0);
  return sink;
}

SdlAudioSink::~SdlAudioSink() {
  if (device_id_ != 0) {
    SDL_CloseAudioDevice(device_id_);  // waits for the callback to finish
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }
}

void SdlAudioSink::write(const std::int16_t* frames, std::size_t count, std::uint32_t rate) {
  // Claiming a lower input rate makes more output frames: that refills a ring running low.
  double target = 2.0 * static_cast<double>(prefill_frames_);
  double shortfall = (target - static_cast<double>(ring_->available())) / target;
  double correction =
      std::clamp(shortfall * MAX_RATE_CORRECTION, -MAX_RATE_CORRECTION, MAX_RATE_CORRECTION);
  auto steered = static_cast<std::uint32_t>(std::lround(rate * (1.0 - correction)));
  const std::vector<std::int16_t>& out = converter_->convert(frames, count, steered);
  std::size_t n = out.size() / 2;
  std::size_t pushed = ring_->push(out.data(), n);
  dropped_ += n - pushed;
}

void SdlAudioSink::callback(void* self, std::uint8_t* stream, int bytes) {
  static_cast<SdlAudioSink*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                         static_cast<std::size_t>(bytes) / 4);
}

void SdlAudioSink::fill(std::int16_t* out, std::size_t frames) {
  if (!started_ && ring_->available() < prefill_frames_) {
    std::memset(out, 0, frames * 4);
    return;
  }
  started_ = true;
  std::size_t got = ring_->pop(out, frames);
  if (got < frames) {
    std::memset(out + got * 2, 0, (frames - got) * 4);
    underruns_.fetch_add(1, std::memory_order_relaxed);
    started_ = false;  // build the cushion up again before playing on
  }
}
