// The page's speaker; see browser_audio_sink.h.
#include "host/browser_audio_sink.h"

#include <emscripten.h>

namespace {
// clang-format off
EM_JS(int, page_audio_rate, (), { return Module.quernPage.audioRate(); });
// The pointer is a byte address and HEAP16 counts 16-bit samples: address 4096 with 100 frames
// copies samples 2048 up to 2248. slice makes a copy, so the caller may reuse its buffer.
EM_JS(void, page_audio_post, (const std::int16_t* frames, int count), {
  Module.quernPage.audioPost(HEAP16.slice(frames >> 1, (frames >> 1) + 2 * count));
});
// clang-format on

BrowserAudioSink* open_sink = nullptr;
}  // namespace

std::unique_ptr<BrowserAudioSink> BrowserAudioSink::open(std::string& error) {
  const int rate = page_audio_rate();
  if (rate <= 0) {
    error = "the page's audio has not been started";
    return nullptr;
  }
  std::unique_ptr<BrowserAudioSink> sink(new BrowserAudioSink(static_cast<std::uint32_t>(rate)));
  // Not an owner: the caller holds the sink, and a later open takes this place.
  open_sink = sink.get();
  return sink;
}

BrowserAudioSink::~BrowserAudioSink() {
  send();
  // A sink opened since then keeps its registration.
  if (open_sink == this) open_sink = nullptr;
}

void BrowserAudioSink::write(const std::int16_t* frames, std::size_t count, std::uint32_t rate) {
  // Held frames share one rate, so those at the old rate go out before it changes.
  if (rate != held_rate_) send();
  held_rate_ = rate;
  held_.insert(held_.end(), frames, frames + 2 * count);
}

void BrowserAudioSink::send() {
  if (held_.empty()) return;
  const std::vector<std::int16_t>& out =
      converter_.convert(held_.data(), held_.size() / 2, held_rate_);
  if (!out.empty()) page_audio_post(out.data(), static_cast<int>(out.size() / 2));
  held_.clear();
}

void browser_audio_send() {
  if (open_sink != nullptr) open_sink->send();
}
