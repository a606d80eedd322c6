// WAV output; see wav_sink.h.
#include "host/wav_sink.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// The RIFF and WAVE tags take 12 bytes, the format chunk 24 and the data chunk's head 8, so
// samples start at offset 44.
constexpr std::uint32_t HEADER_BYTES = 44;
constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t CHANNELS = 2;
constexpr std::uint16_t BITS = 16;
constexpr std::uint16_t BLOCK_ALIGN = CHANNELS * BITS / 8;
constexpr std::uint32_t DEFAULT_RATE = 44100;  // for a file the card never played into
// Header and data together stay within 32 bits, so the narrowing and the size sum in write_header
// cannot wrap.
constexpr std::uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - HEADER_BYTES;

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, static_cast<std::uint16_t>(v));
  put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

std::unique_ptr<WavSink> WavSink::create(const std::string& path, std::string& error) {
  std::unique_ptr<WavSink> sink(new WavSink);
  sink->path_ = path;
  sink->file_ = std::fopen(path.c_str(), "wb");
  if (sink->file_ == nullptr) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  sink->write_header();  // a placeholder until close
  return sink;
}

// An error from this close is dropped; a caller who wants it calls close() first.
WavSink::~WavSink() {
  close();
}

// Leaves the file position just past the header, where the first samples go; called between
// writes, it would make the next block overwrite the earliest samples.
void WavSink::write_header() {
  std::array<std::uint8_t, HEADER_BYTES> h{};
  std::uint32_t rate = rate_ != 0 ? rate_ : DEFAULT_RATE;
  std::uint32_t data = static_cast<std::uint32_t>(data_bytes_);
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size leaves out its own tag and size field: 36 plus the data.
  put32(&h[4], HEADER_BYTES - 8 + data);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  put32(&h[16], 16);
  put16(&h[20], FORMAT_PCM);
  put16(&h[22], CHANNELS);
  put32(&h[24], rate);
  // Bytes per second, 44100 * 4 = 176400 at the default rate.
  put32(&h[28], rate * BLOCK_ALIGN);
  put16(&h[32], BLOCK_ALIGN);
  put16(&h[34], BITS);
  std::memcpy(&h[36], "data", 4);
  put32(&h[40], data);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size())
    failed_ = true;
}

void WavSink::write(const std::int16_t* frames, std::size_t count, std::uint32_t rate) {
  if (file_ == nullptr || failed_ || count == 0) return;
  if (rate_ == 0) {
    rate_ = rate;
    converter_ = std::make_unique<RateConverter>(rate);
  }
  const std::vector<std::int16_t>& out = converter_->convert(frames, count, rate);
  std::uint64_t bytes = out.size() * 2;
  if (data_bytes_ + bytes > MAX_DATA_BYTES) return;  // a WAV file cannot hold more
  // Samples go out little-endian whatever the host's order.
  std::vector<std::uint8_t> le(bytes);
  for (std::size_t i = 0; i < out.size(); ++i)
    put16(&le[i * 2], static_cast<std::uint16_t>(out[i]));
  if (std::fwrite(le.data(), 1, le.size(), file_) != le.size()) failed_ = true;
  data_bytes_ += bytes;
}

std::optional<std::string> WavSink::close() {
  // Also reached from the destructor after an explicit close, or when create could not open the
  // file.
  if (file_ == nullptr) return std::nullopt;
  write_header();
  // fclose flushes buffered samples, so a full disk may show only here. After an earlier failure
  // the && skips it, and the next line closes the file instead.
  bool ok = !failed_ && std::fclose(file_) == 0;
  if (failed_) std::fclose(file_);
  file_ = nullptr;
  if (!ok) return "cannot write " + path_;
  return std::nullopt;
}
