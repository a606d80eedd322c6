// An S3M module played live through the intro's loader, player and software mixer on a sim PC
// of its own: audio comes out in pieces as it is asked for, and the song can be moved to
// another order while it plays. What s3mplay puts through the audio device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "module/s3m2wav/song_setup.h"

// Where the song is and how loud, as of the last piece rendered.
struct SongPosition {
  std::uint16_t order = 0, order_count = 0;
  std::uint8_t pattern = 0;
  std::uint16_t row = 0;
  std::uint16_t left = 0, right = 0;  // the mixer's output levels of its last pass
};

class LiveSong {
 public:
  // Sets the song up; on failure `failure` says why. One song at a time: its PC is the
  // current machine while it lives.
  static std::unique_ptr<LiveSong> open(const std::filesystem::path& file, std::uint16_t rate,
                                        SongLoadFailure& failure);
  LiveSong(const LiveSong&) = delete;
  LiveSong& operator=(const LiveSong&) = delete;

  // The next `frames` stereo 16-bit frames; valid until the next call.
  std::span<const std::uint8_t> render(std::uint32_t frames);
  SongPosition position() const;
  // The song went back to an earlier place by itself: its end, as players count it.
  bool wrapped() const { return watch_.wrapped(); }
  // Moves to the playable order at or after `order` (by `step`'s direction), from its first
  // row; the notes sounding go on until the new rows replace them.
  void seek_order(int order, int step);

  std::string name() const { return song_->name(); }
  std::uint8_t channels() const { return song_->channels(); }

 private:
  LiveSong() = default;

  std::unique_ptr<SongSetup> song_;
  SongWrapWatch watch_;
};
