// A RIFF WAVE file written as the audio comes: a header with the sizes left open, the data
// through a bounded set of buffers (four of 256 KiB) that a writer thread hands to the file while
// rendering goes on, and the sizes patched in once the last frame is known.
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
  // Writes what is left, patches the sizes and closes the file; false when anything on the
  // way failed.
  bool finish();

 private:
  using Buffer = std::vector<std::uint8_t>;
  void hand_over();  // the filling buffer to the writer thread
  void write_all(std::span<const std::uint8_t> bytes, long long at = -1);
  void writer_loop();
  void fail(int error);
  void stop_writer();

  int fd_ = -1;
  std::uint64_t data_bytes_ = 0;
  Buffer filling_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Buffer> full_;   // waiting for the file, oldest first
  std::vector<Buffer> free_;  // written, ready to be filled again
  bool stopping_ = false;
  int error_ = 0;
  std::thread writer_;
};
