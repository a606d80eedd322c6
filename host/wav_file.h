// A WAV file on its way to the disk, for every writer of one (the intro's --audio=wav sink,
// s3m2wav): the RIFF header's bytes, and a file that takes the place of its target only once
// it is complete, so a failed or interrupted write never leaves half a file where an old one
// was. A regular file (or a new name) is written as a temporary file beside it and renamed
// over it by commit; a target that is no regular file (/dev/null, /dev/full, a pipe) cannot
// be renamed over and is written directly.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

constexpr std::uint32_t WAV_HEADER_BYTES = 44;
constexpr std::size_t WAV_RIFF_SIZE_AT = 4;  // the byte count after the first 8
constexpr std::size_t WAV_DATA_SIZE_AT = 40;
// The most audio a RIFF file's 32-bit sizes can describe.
constexpr std::uint64_t WAV_MAX_DATA_BYTES = 0xFFFFFFFFull - WAV_HEADER_BYTES + 8;

// A 16-byte PCM "fmt " chunk and the "data" chunk's head, sized for `data_bytes`.
std::array<std::uint8_t, WAV_HEADER_BYTES> wav_header(std::uint32_t rate, std::uint16_t channels,
                                                      std::uint16_t bits, std::uint32_t data_bytes);
// The two size fields of a header for `data_bytes` of audio, as 4 little-endian bytes each.
std::array<std::uint8_t, 4> wav_riff_size(std::uint32_t data_bytes);
std::array<std::uint8_t, 4> wav_data_size(std::uint32_t data_bytes);

class WavFile {
 public:
  // Opens the file the bytes go to; error() is the errno when that failed.
  explicit WavFile(const std::filesystem::path& target);
  // Removes the temporary file unless commit() put it in place.
  ~WavFile();
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int error() const { return open_error_; }
  // Where the bytes go: the target itself, or the temporary file beside it.
  const std::filesystem::path& path() const { return path_; }

  // Each returns 0 or the errno of what failed; whatever was not written is lost.
  int write(std::span<const std::uint8_t> bytes);
  int write_at(std::span<const std::uint8_t> bytes, std::uint64_t at);
  // Closes the file and puts it in the target's place.
  int commit();
  // Closes the file and removes it, unless it is the target itself (a device).
  void discard();

 private:
  void forget_temporary();

  std::filesystem::path target_, path_;
  int fd_ = -1;
  int open_error_ = 0;
  bool temporary_ = false;
  int slot_ = -1;  // the temporary file's place among those removed on a fatal signal
};
