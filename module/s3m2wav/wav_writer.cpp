// The streaming WAV writer; see wav_writer.h.
#include "module/s3m2wav/wav_writer.h"

#include <algorithm>
#include <cerrno>

namespace {
constexpr std::size_t BUFFER_BYTES = 64 * 1024;
constexpr std::size_t WAKE_BATCH = 2;
constexpr std::uint64_t FILE_PAGE_BYTES = 4096;  // the page cache's page
}  // namespace

WavWriter::WavWriter(const std::filesystem::path& file, std::uint16_t rate, std::uint16_t channels,
                     std::uint16_t bits, WriterThread thread)
    : file_(file), thread_(thread), last_pass_(Clock::now()) {
  if (!file_.is_open()) {
    fail(file_.error());
    return;
  }
  const auto h = wav_header(rate, channels, bits, 0);
  // The header leads the first buffer; its sizes are filled in there when the whole file
  // fits it.
  filling_.reserve(BUFFER_BYTES);
  filling_.assign(h.begin(), h.end());
  counted_ = filling_.size();
}

WavWriter::~WavWriter() {
  stop_writer();
}

bool WavWriter::ok() const {
  std::lock_guard lock(mutex_);
  return file_.is_open() && error_ == 0;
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
  const int error =
      at < 0 ? file_.write(bytes) : file_.write_at(bytes, static_cast<std::uint64_t>(at));
  if (error != 0) fail(error);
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
  if (!file_.is_open()) return;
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
  if (file_.is_open() && !filling_.empty() && filling_.size() + bytes > BUFFER_BYTES) pass_on();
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
  if (!file_.is_open()) return false;
  count_filled();
  // RIFF sizes are 32-bit: a longer render cannot be described, and says so.
  if (data_bytes_ > WAV_MAX_DATA_BYTES) fail(EFBIG);
  const auto data_size = static_cast<std::uint32_t>(data_bytes_);
  const auto riff_field = wav_riff_size(data_size), data_field = wav_data_size(data_size);
  if (passed_ == 0) {  // nothing passed on: the header still leads filling_
    std::copy(riff_field.begin(), riff_field.end(), filling_.begin() + WAV_RIFF_SIZE_AT);
    std::copy(data_field.begin(), data_field.end(), filling_.begin() + WAV_DATA_SIZE_AT);
    if (ok()) write_all(filling_);
  } else {
    if (writer_.joinable()) {
      if (!filling_.empty()) hand_over();
      stop_writer();  // the thread writes everything queued before it ends
    } else if (ok()) {
      write_all(filling_);
    }
    if (ok()) write_all(riff_field, WAV_RIFF_SIZE_AT);
    if (ok()) write_all(data_field, WAV_DATA_SIZE_AT);
  }
  // Only a whole file takes the target's place; a failed one is removed.
  if (ok()) {
    if (const int error = file_.commit(); error != 0) fail(error);
  }
  if (error() != 0) file_.discard();
  return error() == 0;
}
