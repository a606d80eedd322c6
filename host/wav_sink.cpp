// WAV output; see wav_sink.h.
#include "host/wav_sink.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint16_t CHANNELS = 2;
constexpr std::uint16_t BITS = 16;
constexpr std::uint32_t DEFAULT_RATE = 44100;  // for a file the card never played into
constexpr std::size_t FLUSH_BYTES = 64 * 1024;

}  // namespace

std::unique_ptr<WavSink> WavSink::create(const std::string& path, std::string& error) {
  std::unique_ptr<WavSink> sink(new WavSink(path));
  if (!sink->file_.is_open()) {
    error = "cannot create " + path + ": " + std::strerror(sink->file_.error());
    return nullptr;
  }
  // A placeholder until close: the rate and sizes are known only then.
  const auto header = wav_header(DEFAULT_RATE, CHANNELS, BITS, 0);
  // The header goes through the same buffer as the samples, so it takes the file's first 44 bytes;
  // data_bytes_ leaves it out.
  sink->pending_.assign(header.begin(), header.end());
  return sink;
}

WavSink::~WavSink() {
  // Any error is dropped here, so a caller who wants it must call close() first.
  close();
}

// After a failure the buffer is still emptied, so error_ keeps the first errno and memory stays
// bounded.
void WavSink::flush() {
  if (error_ == 0 && !pending_.empty()) error_ = file_.write(pending_);
  pending_.clear();
}

void WavSink::write(const std::int16_t* frames, std::size_t count, std::uint32_t rate) {
  if (closed_ || error_ != 0 || count == 0) return;
  if (rate_ == 0) {
    rate_ = rate;
    converter_ = std::make_unique<RateConverter>(rate);
  }
  const std::vector<std::int16_t> out = converter_->convert(frames, count, rate);
  const std::uint64_t bytes = out.size() * 2;
  // The whole block is dropped, and the limit keeps close()'s cast to 32 bits lossless.
  if (data_bytes_ + bytes > WAV_MAX_DATA_BYTES) return;  // a WAV file cannot hold more
  // Samples go out little-endian whatever the host's order.
  for (std::int16_t v : out) {
    pending_.push_back(static_cast<std::uint8_t>(v));
    pending_.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  data_bytes_ += bytes;
  // 64 KiB is 16384 stereo frames of 4 bytes.
  if (pending_.size() >= FLUSH_BYTES) flush();
}

std::optional<std::string> WavSink::close() {
  if (closed_) return std::nullopt;
  // Set before the work, so a second call, such as the destructor's, returns nothing even after a
  // failure.
  closed_ = true;
  flush();
  if (error_ == 0) {
    const auto header = wav_header(rate_ != 0 ? rate_ : DEFAULT_RATE, CHANNELS, BITS,
                                   static_cast<std::uint32_t>(data_bytes_));
    // Overwrites the placeholder in place, which must happen before commit() closes the
    // descriptor.
    error_ = file_.write_at(header, 0);
  }
  if (error_ == 0) error_ = file_.commit();
  if (error_ != 0) {
    file_.discard();
    return "cannot write " + path_ + ": " + std::strerror(error_);
  }
  return std::nullopt;
}
