// The host's audio device through SDL: the machine's thread converts the card's frames to the
// device rate and pushes them into a lock-free ring; SDL's audio thread only pops from it,
// playing silence (and counting an underrun) when the ring runs dry.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/audio_ring.h"
#include "host/rate_converter.h"
#include "platform/audio_sink.h"

class SdlAudioSink : public AudioSink {
 public:
  // Opens the default output device, or explains in one line why it cannot.
  static std::unique_ptr<SdlAudioSink> open(std::string& error);
  ~SdlAudioSink() override;
  SdlAudioSink(const SdlAudioSink&) = delete;
  SdlAudioSink& operator=(const SdlAudioSink&) = delete;

  void write(const std::int16_t* frames, std::size_t count, std::uint32_t rate) override;

  std::uint32_t device_rate() const { return device_rate_; }
  // Callbacks that found fewer frames than asked for once playback had started.
  std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
  // Frames thrown away because the ring was full (the device stopped taking them).
  std::uint64_t frames_dropped() const { return dropped_; }

 private:
  SdlAudioSink() = default;
  static void callback(void* self, std::uint8_t* stream, int bytes);
  void fill(std::int16_t* out, std::size_t frames);

  std::uint32_t device_id_ = 0;
  std::uint32_t device_rate_ = 0;
  std::size_t prefill_frames_ = 0;
  std::unique_ptr<AudioRing> ring_;
  std::unique_ptr<RateConverter> converter_;
  bool started_ = false;  // audio thread only: playback has begun
  std::atomic<std::uint64_t> underruns_{0};
  std::uint64_t dropped_ = 0;
};
