// S3M file writer; see s3m_writer.h.
#include "content/compose/s3m_writer.h"

#include <algorithm>
#include <cstring>

namespace {
// Builds the whole module in one growing byte vector. write_s3m lays down the header, the order
// list and zeroed pointer tables, then appends instrument headers, packed patterns and sample
// data, each block on a 16-byte paragraph, and goes back to fill in its pointer once its place is
// known. The put helpers overwrite bytes that must already exist, little-endian, so space is grown
// before it is filled.
void put16(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
  f[at] = static_cast<std::uint8_t>(v);
  f[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
  put16(f, at, v & 0xFFFF);
  put16(f, at + 2, v >> 16);
}
// Cuts the text at n bytes. A shorter one leaves the zeros already there as padding; one that
// fills the field has no terminator.
void put_text(std::vector<std::uint8_t>& f, std::size_t at, const std::string& s, std::size_t n) {
  std::memcpy(&f[at], s.data(), std::min(s.size(), n));
}
// Grows the file to the next paragraph and returns that paragraph's number.
std::uint16_t align_paragraph(std::vector<std::uint8_t>& f) {
  // Rounds up to a multiple of 16: 97 bytes grow to 112, paragraph 7, while 96 stays as it is,
  // paragraph 6.
  f.resize((f.size() + 15) & ~std::size_t{15});
  return static_cast<std::uint16_t>(f.size() / 16);
}
}  // namespace

S3mSong::S3mSong() {
  channel_settings.fill(255);
  for (int ch = 0; ch < 8; ++ch)
    channel_settings[ch] = static_cast<std::uint8_t>(ch / 2 + (ch % 2 ? 8 : 0));
}

// A cell is a flag byte, with the channel in the low five bits, then the fields its upper bits
// announce. Channel 2 with C-4, instrument 1 and volume 40 packs to 62 40 01 28 (hex).
std::vector<std::uint8_t> pack_s3m_pattern(const S3mPattern& pattern) {
  std::vector<std::uint8_t> out;
  for (const auto& row : pattern.rows) {
    for (int ch = 0; ch < S3M_CHANNELS; ++ch) {
      const S3mCell& c = row[ch];
      // Must be skipped: an empty cell on channel 0 would give flag 0, which is the end-of-row
      // mark.
      if (c.empty()) continue;
      std::uint8_t flag = static_cast<std::uint8_t>(ch);
      // Note and instrument share one bit and are written as a pair, so an instrument alone goes
      // out with note 255.
      const bool note = c.note != S3M_NO_NOTE || c.instrument != 0;
      if (note) flag |= 0x20;
      if (c.volume != S3M_NO_VOLUME) flag |= 0x40;
      if (c.command != 0) flag |= 0x80;
      out.push_back(flag);
      if (note) {
        out.push_back(c.note);
        out.push_back(c.instrument);
      }
      if (c.volume != S3M_NO_VOLUME) out.push_back(c.volume);
      if (c.command != 0) {
        out.push_back(c.command);
        out.push_back(c.parameter);
      }
    }
    out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> write_s3m(const S3mSong& song) {
  std::vector<std::uint8_t> f(96, 0);
  put_text(f, 0x00, song.name, 28);
  f[0x1C] = 0x1A;
  f[0x1D] = 16;  // module file type
  const auto order_count = static_cast<std::uint16_t>(song.orders.size());
  const auto instrument_count = static_cast<std::uint16_t>(song.instruments.size());
  const auto pattern_count = static_cast<std::uint16_t>(song.patterns.size());
  put16(f, 0x20, order_count);
  put16(f, 0x22, instrument_count);
  put16(f, 0x24, song.pattern_count_override.value_or(pattern_count));
  put16(f, 0x26, song.flags);
  put16(f, 0x28, song.tracker_version);
  put16(f, 0x2A, song.sample_format);
  std::memcpy(&f[0x2C], "SCRM", 4);
  f[0x30] = song.global_volume;
  f[0x31] = song.initial_speed;
  f[0x32] = song.initial_tempo;
  f[0x33] = song.master_volume;
  // 252 announces the 32-byte panning table, which has to follow the pattern pointers directly.
  f[0x35] = song.panning ? 252 : 0;
  std::copy(song.channel_settings.begin(), song.channel_settings.end(), f.begin() + 0x40);

  // Grown, then copied into: GCC 12 misreads an insert at the end of the header as an
  // out-of-bounds copy.
  const std::size_t orders_at = f.size();
  f.resize(orders_at + song.orders.size());
  std::copy(song.orders.begin(), song.orders.end(),
            f.begin() + static_cast<std::ptrdiff_t>(orders_at));
  const std::size_t instrument_pointers = f.size();
  // Reserved as zeros, so an absent instrument keeps pointer 0.
  f.resize(f.size() + 2u * instrument_count);
  const std::size_t pattern_pointers = f.size();
  f.resize(f.size() + 2u * pattern_count);
  if (song.panning) f.insert(f.end(), song.panning->begin(), song.panning->end());

  // Kept as offsets, since growing the vector may move its bytes; the sample pass below uses them
  // to reach back into the headers.
  std::vector<std::size_t> instrument_headers(instrument_count, 0);
  for (std::size_t i = 0; i < instrument_count; ++i) {
    const auto& ins = song.instruments[i];
    if (!ins) continue;
    const std::uint16_t para = align_paragraph(f);
    put16(f, instrument_pointers + 2 * i, para);
    instrument_headers[i] = f.size();
    f.resize(f.size() + 80, 0);
    const std::size_t h = instrument_headers[i];
    f[h] = 1;  // sampled instrument
    put32(f, h + 0x10, ins->length_override.value_or(static_cast<std::uint32_t>(ins->data.size())));
    put32(f, h + 0x14, ins->loop_start);
    put32(f, h + 0x18, ins->loop_end);
    f[h + 0x1C] = ins->volume;
    f[h + 0x1F] = ins->loop ? 1 : 0;
    put32(f, h + 0x20, ins->c2_speed);
    put_text(f, h + 0x30, ins->name, 28);
    std::memcpy(&f[h + 0x4C], "SCRS", 4);
  }
  for (std::size_t p = 0; p < pattern_count; ++p) {
    const auto& pat = song.patterns[p];
    if (!pat) continue;
    const std::uint16_t para = align_paragraph(f);
    put16(f, pattern_pointers + 2 * p, para);
    const std::size_t at = f.size();
    f.resize(at + 2);
    put16(f, at, static_cast<std::uint32_t>(pat->size() + 2));  // the word counts itself
    f.insert(f.end(), pat->begin(), pat->end());
  }
  for (std::size_t i = 0; i < instrument_count; ++i) {
    const auto& ins = song.instruments[i];
    // Leaves the data pointer in the header at 0.
    if (!ins || ins->no_data_pointer) continue;
    const std::uint16_t para = align_paragraph(f);
    put16(f, instrument_headers[i] + 0x0E, para);
    // Flipping the top bit turns unsigned samples into signed ones: silence, 80h, becomes 00h.
    for (std::uint8_t b : ins->data) f.push_back(song.sample_format == 1 ? b ^ 0x80 : b);
  }
  return f;
}
