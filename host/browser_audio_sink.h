// The page's speaker (a WebAssembly build): the card's frames converted to the rate of the
// page's audio context and posted to its audio worklet (web/audio_worklet.js), which plays
// them out and counts the times it ran dry.
//
// The card hands its frames over inside the program's own time (at the wake-up of a retrace
// wait, say); converting and posting them there would make the program late for what it
// waited for. So they are only kept there, and sent at the front-end's next frame, whose
// time the clock leaves out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/rate_converter.h"
#include "platform/audio_sink.h"

class BrowserAudioSink : public AudioSink {
 public:
  // Null, with the reason, while the page's audio has not started (it starts on the first
  // click or key, as browsers require).
  static std::unique_ptr<BrowserAudioSink> open(std::string& error);
  ~BrowserAudioSink() override;
  BrowserAudioSink(const BrowserAudioSink&) = delete;
  BrowserAudioSink& operator=(const BrowserAudioSink&) = delete;

  void write(const std::int16_t* frames, std::size_t count, std::uint32_t rate) override;
  // Converts and posts what the card has handed over since the last time.
  void send();

 private:
  explicit BrowserAudioSink(std::uint32_t context_rate) : converter_(context_rate) {}
  RateConverter converter_;
  std::vector<std::int16_t> held_;  // frames not yet sent, all at held_rate_
  std::uint32_t held_rate_ = 0;
};

// The page's one open sink, if any: the front-end sends its frames.
void browser_audio_send();
