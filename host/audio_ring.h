// A lock-free ring of stereo 16-bit frames between exactly one producer (the machine's
// thread, as the virtual card plays) and one consumer (the host's audio callback). Each side
// owns one index; the other side only reads it, with acquire/release ordering.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class AudioRing {
 public:
  // Capacity rounded up to a power of two frames.
  explicit AudioRing(std::size_t min_frames) {
    std::size_t n = 1;
    while (n < min_frames) n <<= 1;
    samples_.resize(n * 2);
    mask_ = n - 1;
  }
  std::size_t capacity() const { return mask_ + 1; }

  // Producer: copies up to `count` frames, returns how many fitted.
  std::size_t push(const std::int16_t* frames, std::size_t count) {
    std::size_t head = head_.load(std::memory_order_relaxed);
    std::size_t tail = tail_.load(std::memory_order_acquire);
    std::size_t n = std::min(count, capacity() - (head - tail));
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t at = ((head + i) & mask_) * 2;
      samples_[at] = frames[i * 2];
      samples_[at + 1] = frames[i * 2 + 1];
    }
    head_.store(head + n, std::memory_order_release);
    return n;
  }

  // Consumer: copies up to `count` frames out, returns how many there were.
  std::size_t pop(std::int16_t* frames, std::size_t count) {
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t n = std::min(count, head - tail);
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t at = ((tail + i) & mask_) * 2;
      frames[i * 2] = samples_[at];
      frames[i * 2 + 1] = samples_[at + 1];
    }
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }

  // Either side: frames waiting (exact for the consumer, a lower bound for the producer).
  std::size_t available() const {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

 private:
  std::vector<std::int16_t> samples_;
  std::size_t mask_ = 0;
  alignas(64) std::atomic<std::size_t> head_{0};  // written by the producer only
  alignas(64) std::atomic<std::size_t> tail_{0};  // written by the consumer only
};
