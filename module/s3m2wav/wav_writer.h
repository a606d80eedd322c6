// A RIFF WAVE file written as the audio comes: a header with the sizes left open, the data
// through a bounded buffer, and the sizes patched in once the last frame is known.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

class WavWriter {
 public:
  // Creates (or truncates) the file; ok() says whether that and every write since worked,
  // error() the errno of the first failure.
  WavWriter(const std::filesystem::path& file, std::uint16_t rate, std::uint16_t channels,
            std::uint16_t bits);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool ok() const { return file_ != nullptr && error_ == 0; }
  int error() const { return error_; }
  void append(std::span<const std::uint8_t> bytes);
  // Patches the sizes and closes the file; false when anything on the way failed.
  bool finish();

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::unique_ptr<char[]> buffer_;
  void fail(int error);
  std::uint64_t data_bytes_ = 0;
  int error_ = 0;
};
