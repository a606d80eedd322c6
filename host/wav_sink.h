// Writes the card's output to a WAV file: 16-bit stereo PCM at the rate the card first played
// at (later rates are converted to it). The file (a WavFile) takes the place of the target
// only when it closes with every byte written and the header's sizes patched.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/rate_converter.h"
#include "host/wav_file.h"
#include "platform/audio_sink.h"

class WavSink : public AudioSink {
 public:
  // Opens the file, or explains in one line why it cannot.
  static std::unique_ptr<WavSink> create(const std::string& path, std::string& error);
  ~WavSink() override;
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;

  void write(const std::int16_t* frames, std::size_t count, std::uint32_t rate) override;
  // Writes what is left, patches the header and puts the file in place; returns an error
  // with its reason ("cannot write PATH: No space left on device"), or nothing. A file that
  // failed is not put in place. Safe to call twice.
  std::optional<std::string> close();

 private:
  explicit WavSink(const std::string& path) : path_(path), file_(path) {}
  void flush();

  std::string path_;
  WavFile file_;
  bool closed_ = false;
  std::uint32_t rate_ = 0;  // 0 until the first frames arrive
  std::uint64_t data_bytes_ = 0;
  int error_ = 0;                      // the errno of the first write that failed
  std::vector<std::uint8_t> pending_;  // little-endian samples not yet written
  std::unique_ptr<RateConverter> converter_;
};
