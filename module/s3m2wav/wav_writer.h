// A RIFF WAVE file written as the audio comes (through a WavFile: it takes the target's place
// only once it is whole): a header with the sizes left open, the data
// through a bounded set of buffers (eight of 64 KiB), and the sizes patched in once the last
// frame is known. The caller writes the file itself between pieces, from one buffer that stays
// warm, until the audio has passed a few seconds and its pieces have been seen to take longer
// to make than to write: then a writer thread takes over the file and rendering goes on while
// it writes. A file that fits one buffer is written at the end in one write, sizes included.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "host/wav_file.h"

// When the writer thread takes over: once the file is past THREAD_AFTER_BYTES and the thread
// pays (the default), once it is past them whatever the pieces cost (for tests of the hand-over),
// or never.
enum class WriterThread { when_it_pays, when_long, never };

class WavWriter {
 public:
  // The audio the caller writes itself before the writer thread may take over: about 6 s at
  // 44.1 kHz, 16-bit stereo. A shorter file does not win back what the thread costs: its start,
  // the wake-ups, the pages it writes from another core.
  static constexpr std::uint64_t THREAD_AFTER_BYTES = 1024 * 1024;

  // Opens the file that will replace `file`; ok() says whether that and every write since
  // worked, error() the errno of the first failure.
  WavWriter(const std::filesystem::path& file, std::uint16_t rate, std::uint16_t channels,
            std::uint16_t bits, WriterThread thread = WriterThread::when_it_pays);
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
  // Writes what is left, patches the sizes and puts the file in place; false when anything
  // on the way failed (the old file, if any, then stays).
  bool finish();

 private:
  using Buffer = std::vector<std::uint8_t>;
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t BUFFERS = 8;  // at most 512 KiB of audio waits for the file
  void pass_on();  // the filling buffer to the file, or to the writer thread
  bool thread_pays() const;
  void hand_over();                 // the filling buffer to the writer thread, started on the first
  std::size_t whole_pages() const;  // bytes of filling_ that end on a page of the file
  void count_filled();              // what the caller appended to buffer() since
  void write_all(std::span<const std::uint8_t> bytes, long long at = -1);
  void writer_loop();
  void fail(int error);
  void stop_writer();

  WavFile file_;
  std::uint64_t data_bytes_ = 0;
  std::uint64_t passed_ = 0;  // bytes written, or handed to the writer thread
  WriterThread thread_;
  // While the caller writes: the time it spent making the pieces and writing them.
  Clock::time_point last_pass_;
  Clock::duration making_{}, writing_{};
  Buffer filling_;
  std::size_t counted_ = 0;  // bytes of filling_ already in data_bytes_ (or the header)
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Waiting for the file, oldest first, in a ring: the writer thread never allocates, so it
  // never sets up an allocator arena of its own.
  std::array<Buffer, BUFFERS> full_;
  std::size_t full_first_ = 0, full_count_ = 0;
  std::vector<Buffer> free_;  // written, ready to be filled again (room for all, reserved)
  bool stopping_ = false;
  int error_ = 0;
  std::thread writer_;
};
