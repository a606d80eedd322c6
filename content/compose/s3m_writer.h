// Writes Scream Tracker 3 module files from a plain description: header, orders, sampled
// instruments and packed patterns, laid out on paragraph boundaries as the format addresses
// them. Used by the composition tool and by the tests' fixture builder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr std::uint8_t S3M_NO_NOTE = 255;
constexpr std::uint8_t S3M_NOTE_OFF = 254;
constexpr std::uint8_t S3M_NO_VOLUME = 255;
constexpr int S3M_ROWS = 64;
constexpr int S3M_CHANNELS = 32;

// One cell of a pattern; a field at its "none" value is not written.
struct S3mCell {
  std::uint8_t note = S3M_NO_NOTE;  // octave << 4 | semitone, or S3M_NOTE_OFF
  std::uint8_t instrument = 0;      // 1-based, 0 = none
  std::uint8_t volume = S3M_NO_VOLUME;
  std::uint8_t command = 0;  // 1 = A .. 26 = Z, 0 = none
  std::uint8_t parameter = 0;
  bool empty() const {
    return note == S3M_NO_NOTE && instrument == 0 && volume == S3M_NO_VOLUME && command == 0;
  }
};

struct S3mPattern {
  std::array<std::array<S3mCell, S3M_CHANNELS>, S3M_ROWS> rows{};
};

struct S3mSampleData {
  std::string name;
  std::vector<std::uint8_t> data;  // unsigned 8-bit, 80h = silence
  bool loop = false;
  std::uint32_t loop_start = 0, loop_end = 0;
  std::uint8_t volume = 64;
  std::uint32_t c2_speed = 8363;
  // When set, written into the header instead of the data's size.
  std::optional<std::uint32_t> length_override;
  bool no_data_pointer = false;  // header says data parapointer 0
};

struct S3mSong {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t tracker_version = 0x1320;
  std::uint16_t sample_format = 2;  // 1 = signed bytes in the file
  std::uint8_t global_volume = 64, initial_speed = 6, initial_tempo = 125;
  std::uint8_t master_volume = 0xB0;  // bit 7: stereo
  std::array<std::uint8_t, S3M_CHANNELS> channel_settings{};
  std::optional<std::array<std::uint8_t, S3M_CHANNELS>> panning;
  std::vector<std::uint8_t> orders;
  std::vector<std::optional<S3mSampleData>> instruments;  // nullopt: parapointer 0
  // Packed pattern data without its length word; nullopt: parapointer 0.
  std::vector<std::optional<std::vector<std::uint8_t>>> patterns;
  // When set, the pattern count written into the header instead of patterns.size().
  std::optional<std::uint16_t> pattern_count_override;

  S3mSong();  // channels 0..7 enabled, alternating left and right; the rest disabled
};

std::vector<std::uint8_t> pack_s3m_pattern(const S3mPattern& pattern);
std::vector<std::uint8_t> write_s3m(const S3mSong& song);
