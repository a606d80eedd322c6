// Builds S3M files in code for tests: a song with defaults that load and play, notes given
// by name, events placed by pattern, row and channel, and raw bytes where a test needs a
// malformed file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "content/compose/s3m_writer.h"

// "C-4" -> 0x40, "A#5" -> 0x5A, "^^" -> note off.
std::uint8_t s3m_note(std::string_view name);
// A cell with a command given as its letter: fx('A', 3).
S3mCell fx(char command, std::uint8_t parameter);
S3mCell note_cell(std::string_view note, std::uint8_t instrument,
                  std::uint8_t volume = S3M_NO_VOLUME, char command = 0,
                  std::uint8_t parameter = 0);
// A sample of `length` bytes: a square wave of 16-byte period (unsigned).
S3mSampleData square_sample(std::uint32_t length, bool loop = false);

class S3mBuilder {
 public:
  S3mSong song;

  S3mBuilder();  // orders {0}, pattern 0 empty, channels 0..7 enabled, one 1000-byte sample
  S3mBuilder& orders(std::vector<std::uint8_t> orders);
  S3mBuilder& enable_channels(int count);  // channels 0..count-1, the rest disabled
  S3mBuilder& instruments(std::vector<std::optional<S3mSampleData>> instruments);
  // Pattern n as a grid (created empty on first use).
  S3mCell& cell(int pattern, int row, int channel);
  S3mBuilder& put(int pattern, int row, int channel, S3mCell cell);
  // Pattern n as raw packed bytes (without the length word), or absent (parapointer 0).
  S3mBuilder& raw_pattern(int pattern, std::vector<std::uint8_t> packed);
  S3mBuilder& no_pattern(int pattern);

  std::vector<std::uint8_t> build() const;
  void write(const std::filesystem::path& path) const;

 private:
  std::map<int, S3mPattern> grids_;
  std::map<int, std::optional<std::vector<std::uint8_t>>> raw_;
};
