// Writes the card's output to a WAV file: 16-bit stereo PCM at the rate the card first played
// at (later rates are converted to it). The header's sizes are patched when the file closes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "host/rate_converter.h"
#include "platform/audio_sink.h"

class WavSink : public AudioSink {
 public:
  // Creates the file, or explains in one line why it cannot.
  static std::unique_ptr<WavSink> create(const std::string& path, std::string& error);
  ~WavSink() override;
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;

  void write(const std::int16_t* frames, std::size_t count, std::uint32_t rate) override;
  // Patches the header and closes the file; returns an error or nothing. Safe to call twice.
  std::optional<std::string> close();

 private:
  WavSink() = default;
  void write_header();

  std::string path_;
  std::FILE* file_ = nullptr;
  std::uint32_t rate_ = 0;  // 0 until the first frames arrive
  std::uint64_t data_bytes_ = 0;
  bool failed_ = false;
  std::unique_ptr<RateConverter> converter_;
};
