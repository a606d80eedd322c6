// A RIFF WAVE file written as the audio comes: a header with the sizes left open, the data
// through a bounded set of buffers (eight of 64 KiB) that a writer thread hands to the file while
// rendering goes on, and the sizes patched in once the last frame is known. A file that fits
// one buffer is written at the end in one write, sizes included, without the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class WavWriter {
 public:
  // Creates (or truncates) the file; ok() says whether that and every write since worked,
  // error() the errno of the first failure.
  WavWriter(const std::filesystem::path& file, std::uint16_t rate, std::uint16_t channels,
            std::uint16_t bits);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool ok() const;
  int error() const;
  void append(std::span<const std::uint8_t> bytes);
  // The buffer that fills, with room for `bytes` more without growing; the caller appends the
  // audio to it (fewer, longer writes than append's, and no copy on the way). Valid until the
  // next call of buffer, append or finish.
  std::vector<std::uint8_t>& buffer(std::size_t bytes);
  // Writes what is left, patches the sizes and closes the file; false when anything on the
  // way failed.
  bool finish();

 private:
  using Buffer = std::vector<std::uint8_t>;
  void hand_over();     // the filling buffer to the writer thread, started on the first
  void count_filled();  // what the caller appended to buffer() since
  void write_all(std::span<const std::uint8_t> bytes, long long at = -1);
  void writer_loop();
  void fail(int error);
  void stop_writer();

  int fd_ = -1;
  std::uint64_t data_bytes_ = 0;
  Buffer filling_;
  std::size_t counted_ = 0;  // bytes of filling_ already in data_bytes_ (or the header)
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Buffer> full_;   // waiting for the file, oldest first
  std::vector<Buffer> free_;  // written, ready to be filled again
  bool stopping_ = false;
  int error_ = 0;
  std::thread writer_;
};
