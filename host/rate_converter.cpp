// Rate conversion through SDL_AudioStream; see rate_converter.h.
#include "host/rate_converter.h"

#include <SDL.h>

RateConverter::~RateConverter() {
  if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
}

const std::vector<std::int16_t>& RateConverter::convert(const std::int16_t* frames,
                                                        std::size_t count, std::uint32_t rate) {
  out_.clear();
  if (rate == output_rate_ || rate == 0) {
    out_.assign(frames, frames + count * 2);
    return out_;
  }
  if (rate != input_rate_ || stream_ == nullptr) {
    if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
    stream_ = SDL_NewAudioStream(AUDIO_S16SYS, 2, static_cast<int>(rate), AUDIO_S16SYS, 2,
                                 static_cast<int>(output_rate_));
    input_rate_ = rate;
    if (stream_ == nullptr) return out_;  // nothing to be heard rather than noise
  }
  SDL_AudioStreamPut(stream_, frames, static_cast<int>(count * 4));
  int ready = SDL_AudioStreamAvailable(stream_);
  out_.resize(static_cast<std::size_t>(ready) / 2);
  int got = SDL_AudioStreamGet(stream_, out_.data(), ready);
  out_.resize(got > 0 ? static_cast<std::size_t>(got) / 2 : 0);
  return out_;
}
