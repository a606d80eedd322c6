// The streaming WAV writer; see wav_writer.h.
#include "module/s3m2wav/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {
constexpr std::size_t BUFFER_BYTES = 64 * 1024;
constexpr std::size_t WAKE_BATCH = 2;
constexpr std::uint64_t FILE_PAGE_BYTES = 4096;  // the page cache's page
constexpr std::uint32_t HEADER_BYTES = 44;
constexpr long long RIFF_SIZE_AT = 4;
constexpr long long DATA_SIZE_AT = 40;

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
                     std::uint16_t bits, WriterThread thread)
    : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
      thread_(thread),
      last_pass_(Clock::now()) {
  if (fd_ < 0) {
    fail(errno);
    return;
  }
  const auto block = static_cast<std::uint16_t>(channels * bits / 8);
  std::array<std::uint8_t, HEADER_BYTES> h{
      'R', 'I', 'F', 'F', 0,   0,  0, 0, 'W', 'A', 'V',
      'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,   1,   0};  // 16-byte fmt, PCM
  put16(&h[22], channels);
  put32(&h[24], rate);
  put32(&h[28], std::uint32_t{rate} * block);
  put16(&h[32], block);
  put16(&h[34], bits);
  std::memcpy(&h[36], "data", 4);
  // The header leads the first buffer; its sizes are filled in there when the whole file
  // fits it.
  filling_.reserve(BUFFER_BYTES);
  filling_.assign(h.begin(), h.end());
  counted_ = filling_.size();
}

WavWriter::~WavWriter() {
  stop_writer();
  if (fd_ >= 0) ::close(fd_);
}

bool WavWriter::ok() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0 && error_ == 0;
}

int WavWriter::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void WavWriter::fail(int error) {
  std::lock_guard lock(mutex_);
  if (error_ == 0) error_ = error != 0 ? error : EIO;
}

void WavWriter::write_all(std::span<const std::uint8_t> bytes, long long at) {
  while (!bytes.empty()) {
    const ssize_t n = at < 0 ? ::write(fd_, bytes.data(), bytes.size())
                             : ::pwrite(fd_, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : EIO);
      return;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    if (at >= 0) at += n;
  }
}

void WavWriter::writer_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || full_count_ != 0; });
    if (full_count_ == 0) return;
    Buffer b = std::move(full_[full_first_]);
    full_first_ = (full_first_ + 1) % BUFFERS;
    --full_count_;
    lock.unlock();
    write_all(b);
    b.clear();
    lock.lock();
    free_.push_back(std::move(b));
    changed_.notify_all();
  }
}

// The thread takes the writes off the caller's time, but each buffer then crosses to another
// core, and when the pieces come faster than the file takes them the caller keeps waiting for
// free buffers and being woken: it pays on a long file whose pieces take longer to make than
// to write.
bool WavWriter::thread_pays() const {
  if (thread_ == WriterThread::never || passed_ + filling_.size() <= THREAD_AFTER_BYTES || !ok())
    return false;
  return thread_ == WriterThread::when_long || making_ > writing_;
}

// The caller's writes end on a page of the file, so the next one starts on one: a page shared
// by two writes costs the second a look-up and a partial copy. What is past the last whole page
// leads the buffer again. (The writer thread's buffers go whole: there it made no difference.)
std::size_t WavWriter::whole_pages() const {
  const std::uint64_t end = (passed_ + filling_.size()) / FILE_PAGE_BYTES * FILE_PAGE_BYTES;
  return static_cast<std::size_t>(end > passed_ ? end - passed_ : 0);
}

void WavWriter::pass_on() {
  if (writer_.joinable() || thread_pays()) {
    hand_over();
    return;
  }
  const Clock::time_point start = Clock::now();
  const std::size_t whole = whole_pages();
  if (ok()) write_all(std::span(filling_).first(whole));
  passed_ += whole;
  filling_.erase(filling_.begin(), filling_.begin() + static_cast<std::ptrdiff_t>(whole));
  counted_ = filling_.size();
  const Clock::time_point end = Clock::now();
  making_ += start - last_pass_;
  writing_ += end - start;
  last_pass_ = end;
}

void WavWriter::hand_over() {
  passed_ += filling_.size();
  if (!writer_.joinable()) {
    free_.reserve(BUFFERS);
    for (std::size_t i = 0; i + 1 < BUFFERS; ++i) free_.emplace_back().reserve(BUFFER_BYTES);
    writer_ = std::thread([this] { writer_loop(); });
  }
  std::unique_lock lock(mutex_);
  full_[(full_first_ + full_count_) % BUFFERS] = std::move(filling_);
  ++full_count_;
  // Waking the writer costs more than some of its writes: it is woken for two buffers at a
  // time, or at once when there is no buffer left to fill.
  if (full_count_ >= WAKE_BATCH || free_.empty()) changed_.notify_all();
  // Rendering waits here when the file falls behind: memory stays bounded.
  changed_.wait(lock, [&] { return !free_.empty(); });
  filling_ = std::move(free_.back());
  free_.pop_back();
  counted_ = 0;
}

void WavWriter::count_filled() {
  data_bytes_ += filling_.size() - counted_;
  counted_ = filling_.size();
}

void WavWriter::append(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return;
  count_filled();
  data_bytes_ += bytes.size();
  while (!bytes.empty()) {
    if (filling_.size() >= BUFFER_BYTES) pass_on();
    const std::size_t n = std::min(bytes.size(), BUFFER_BYTES - filling_.size());
    filling_.insert(filling_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    counted_ = filling_.size();
    bytes = bytes.subspan(n);
  }
  if (filling_.size() >= BUFFER_BYTES) pass_on();
}

std::vector<std::uint8_t>& WavWriter::buffer(std::size_t bytes) {
  count_filled();
  if (fd_ >= 0 && !filling_.empty() && filling_.size() + bytes > BUFFER_BYTES) pass_on();
  return filling_;
}

void WavWriter::stop_writer() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

bool WavWriter::finish() {
  if (fd_ < 0) return false;
  count_filled();
  // RIFF sizes are 32-bit: a longer render cannot be described, and says so.
  if (data_bytes_ > std::numeric_limits<std::uint32_t>::max() - HEADER_BYTES) fail(EFBIG);
  const auto riff_size = static_cast<std::uint32_t>(HEADER_BYTES - 8 + data_bytes_);
  const auto data_size = static_cast<std::uint32_t>(data_bytes_);
  if (passed_ == 0) {  // nothing passed on: the header still leads filling_
    put32(&filling_[RIFF_SIZE_AT], riff_size);
    put32(&filling_[DATA_SIZE_AT], data_size);
    write_all(filling_);
  } else {
    if (writer_.joinable()) {
      if (!filling_.empty()) hand_over();
      stop_writer();  // the thread writes everything queued before it ends
    } else if (ok()) {
      write_all(filling_);
    }
    auto patch = [&](long long at, std::uint32_t value) {
      std::array<std::uint8_t, 4> field{};
      put32(field.data(), value);
      if (ok()) write_all(field, at);
    };
    patch(RIFF_SIZE_AT, riff_size);
    patch(DATA_SIZE_AT, data_size);
  }
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  return error() == 0;
}
