// The streaming WAV writer; see wav_writer.h.
#include "module/s3m2wav/wav_writer.h"

#include <array>
#include <cerrno>
#include <limits>

namespace {
constexpr std::size_t WRITE_BUFFER_BYTES = 256 * 1024;
constexpr std::uint32_t HEADER_BYTES = 44;
constexpr long RIFF_SIZE_AT = 4;
constexpr long DATA_SIZE_AT = 40;

void put16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* at, std::uint32_t v) {
  put16(at, static_cast<std::uint16_t>(v));
  put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}
}  // namespace

WavWriter::WavWriter(const std::filesystem::path& file, std::uint16_t rate, std::uint16_t channels,
                     std::uint16_t bits)
    : file_(std::fopen(file.c_str(), "wb")), buffer_(new char[WRITE_BUFFER_BYTES]) {
  if (!file_) {
    fail(errno);
    return;
  }
  std::setvbuf(file_.get(), buffer_.get(), _IOFBF, WRITE_BUFFER_BYTES);
  const auto block = static_cast<std::uint16_t>(channels * bits / 8);
  std::array<std::uint8_t, HEADER_BYTES> h{
      'R', 'I', 'F', 'F', 0,   0,  0, 0, 'W', 'A', 'V',
      'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,   1,   0};  // 16-byte fmt, PCM
  put16(&h[22], channels);
  put32(&h[24], rate);
  put32(&h[28], std::uint32_t{rate} * block);
  put16(&h[32], block);
  put16(&h[34], bits);
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  if (std::fwrite(h.data(), 1, h.size(), file_.get()) != h.size()) fail(errno);
}

WavWriter::~WavWriter() = default;

void WavWriter::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
}

void WavWriter::append(std::span<const std::uint8_t> bytes) {
  if (!ok() || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) fail(errno);
  data_bytes_ += bytes.size();
}

bool WavWriter::finish() {
  if (!file_) return false;
  // RIFF sizes are 32-bit: a longer render cannot be described, and says so.
  if (data_bytes_ > std::numeric_limits<std::uint32_t>::max() - HEADER_BYTES) fail(EFBIG);
  auto patch = [&](long at, std::uint64_t value) {
    std::array<std::uint8_t, 4> field{};
    put32(field.data(), static_cast<std::uint32_t>(value));
    if (ok() && (std::fseek(file_.get(), at, SEEK_SET) != 0 ||
                 std::fwrite(field.data(), 1, field.size(), file_.get()) != field.size()))
      fail(errno);
  };
  patch(RIFF_SIZE_AT, HEADER_BYTES - 8 + data_bytes_);
  patch(DATA_SIZE_AT, data_bytes_);
  if (std::fclose(file_.release()) != 0) fail(errno);
  return error_ == 0;
}
