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

#include "platform/far_ptr.h"

class MachineScope;
class Pc;
namespace sound {
class OfflineOutput;
}

// Where the song is and how loud, as of the last piece rendered.
struct SongPosition {
  std::uint16_t order = 0, order_count = 0;
  std::uint8_t pattern = 0;
  std::uint16_t row = 0;
  std::uint16_t left = 0, right = 0;  // the mixer's output levels of its last pass
};

class LiveSong {
 public:
  // Loads the module; on failure `error` holds the loader's exit code and report. One song
  // at a time: its PC is the current machine while it lives.
  struct LoadError {
    int exit_code = 0;
    std::string report;
  };
  static std::unique_ptr<LiveSong> open(const std::filesystem::path& file, std::uint16_t rate,
                                        LoadError& error);
  ~LiveSong();
  LiveSong(const LiveSong&) = delete;
  LiveSong& operator=(const LiveSong&) = delete;

  // The next `frames` stereo 16-bit frames; valid until the next call.
  std::span<const std::uint8_t> render(std::uint32_t frames);
  SongPosition position() const;
  // The song went back to an earlier place by itself: its end, as players count it.
  bool wrapped() const { return wrapped_; }
  // Moves to the playable order at or after `order` (by `step`'s direction), from its first
  // row; the notes sounding go on until the new rows replace them.
  void seek_order(int order, int step);

  const std::string& name() const { return name_; }
  std::uint8_t channels() const { return channels_; }

 private:
  LiveSong() = default;
  void before_tick();
  void after_tick();

  std::unique_ptr<Pc> pc_;
  std::unique_ptr<MachineScope> scope_;  // the song's PC is the current one while it lives
  std::unique_ptr<sound::OfflineOutput> output_;
  FarPtr module_;
  std::string name_;
  std::uint8_t channels_ = 0;
  bool wrapped_ = false, seeking_ = false, row_tick_ = false;
  std::uint16_t order_before_ = 0, row_before_ = 0;
};
