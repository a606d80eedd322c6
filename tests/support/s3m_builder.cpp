// S3M fixture builder; see s3m_builder.h.
#include "tests/support/s3m_builder.h"

#include <fstream>
#include <stdexcept>

// Turns note names, cells and raw bytes into a complete S3M file. The builder holds each pattern
// either as an editable grid or as packed bytes; asking for one form discards the other, so the
// latest call decides. Building merges both maps into a copy of the song, so a builder can be
// changed and built again.
std::uint8_t s3m_note(std::string_view name) {
  if (name == "^^") return S3M_NOTE_OFF;
  static constexpr std::string_view LETTERS = "C-C#D-D#E-F-F#G-G#A-A#B-";
  const auto at = LETTERS.find(name.substr(0, 2));
  // Names are two characters wide, so a match at an odd offset straddles two of them, as "-C" does
  // at 1.
  if (name.size() != 3 || at == std::string_view::npos || at % 2 != 0) {
    throw std::invalid_argument("bad note name");
  }
  // Octave in the high four bits, semitone in the low four: "F#3" is found at 12, giving semitone
  // 6 and 0x36.
  return static_cast<std::uint8_t>((name[2] - '0') << 4 | at / 2);
}

S3mCell fx(char command, std::uint8_t parameter) {
  S3mCell c;
  // Letters count from 1, since note_cell leaves the command unset for 0.
  c.command = static_cast<std::uint8_t>(command - 'A' + 1);
  c.parameter = parameter;
  return c;
}

S3mCell note_cell(std::string_view note, std::uint8_t instrument, std::uint8_t volume, char command,
                  std::uint8_t parameter) {
  S3mCell c;
  c.note = s3m_note(note);
  c.instrument = instrument;
  c.volume = volume;
  if (command != 0) {
    c.command = static_cast<std::uint8_t>(command - 'A' + 1);
    c.parameter = parameter;
  }
  return c;
}

S3mSampleData square_sample(std::uint32_t length, bool loop) {
  S3mSampleData s;
  s.name = "square";
  s.data.resize(length);
  // Eight bytes low, then eight high, on either side of the unsigned midpoint 0x80.
  for (std::uint32_t i = 0; i < length; ++i) s.data[i] = (i / 8) % 2 ? 0xC0 : 0x40;
  s.loop = loop;
  if (loop) s.loop_end = length;
  return s;
}

S3mBuilder::S3mBuilder() {
  song.name = "test song";
  song.orders = {0};
  song.instruments = {square_sample(1000)};
  // Indexing the map creates the empty pattern that order 0 refers to.
  grids_[0];
}

S3mBuilder& S3mBuilder::orders(std::vector<std::uint8_t> o) {
  song.orders = std::move(o);
  return *this;
}

S3mBuilder& S3mBuilder::enable_channels(int count) {
  for (int ch = 0; ch < S3M_CHANNELS; ++ch) {
    // Channels alternate between two groups of eight: 0, 1, 2, 3 get 0, 8, 1, 9. The value 255
    // disables a channel.
    song.channel_settings[ch] =
        ch < count ? static_cast<std::uint8_t>((ch / 2) % 8 + (ch % 2 ? 8 : 0)) : 255;
  }
  return *this;
}

S3mBuilder& S3mBuilder::instruments(std::vector<std::optional<S3mSampleData>> i) {
  song.instruments = std::move(i);
  return *this;
}

S3mCell& S3mBuilder::cell(int pattern, int row, int channel) {
  raw_.erase(pattern);
  // The reference holds until this pattern is replaced by raw_pattern or no_pattern; a row or
  // channel outside the grid throws.
  return grids_[pattern].rows.at(row).at(channel);
}

S3mBuilder& S3mBuilder::put(int pattern, int row, int channel, S3mCell c) {
  cell(pattern, row, channel) = c;
  return *this;
}

S3mBuilder& S3mBuilder::raw_pattern(int pattern, std::vector<std::uint8_t> packed) {
  grids_.erase(pattern);
  raw_[pattern] = std::move(packed);
  return *this;
}

S3mBuilder& S3mBuilder::no_pattern(int pattern) {
  grids_.erase(pattern);
  raw_[pattern] = std::nullopt;
  return *this;
}

std::vector<std::uint8_t> S3mBuilder::build() const {
  S3mSong s = song;
  int count = 0;
  // The highest number used sets the size, so patterns 0 and 3 give four entries with 1 and 2
  // absent.
  for (const auto& [n, g] : grids_) count = std::max(count, n + 1);
  for (const auto& [n, r] : raw_) count = std::max(count, n + 1);
  s.patterns.assign(static_cast<std::size_t>(count), std::nullopt);
  for (const auto& [n, g] : grids_) s.patterns[n] = pack_s3m_pattern(g);
  for (const auto& [n, r] : raw_) s.patterns[n] = r;
  return write_s3m(s);
}

void S3mBuilder::write(const std::filesystem::path& path) const {
  const auto bytes = build();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}
