// Renders an S3M file to audio as the intro would play it: the song is set up by SongSetup (a
// sim PC whose DOS directory is the file's folder, s3m_load) and played by the player through
// the software mixer, paced as the timer service paces them. Used by s3m2wav, the fuzz harness
// and tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "module/s3m2wav/song_setup.h"
#include "sound/sound_device.h"

struct RenderOptions {
  std::uint16_t rate = 44100;
  std::uint16_t mode = sound::MODE_STEREO | sound::MODE_16BIT;
  // Render this long, through wraps; unset: stop where the song first wraps back.
  std::optional<double> seconds;
  // Without `seconds`: how many times the song plays through, the render stopping where it
  // wraps back for the last of them.
  std::uint32_t passes = 1;
  // Upper bound of a render without `seconds` (a song that never wraps).
  double longest_song_seconds = 30 * 60;
  // Expanded memory of the PC (0: none, samples then live in conventional memory). The audio
  // is the same either way; mapping EMS pages costs time.
  std::uint32_t ems_kib = 4096;
  // A PC to play on, lent for this song (song_bench.h); null: one of the song's own.
  SongBench* bench = nullptr;
  // Called now and then with the audio time rendered so far and the order position.
  std::function<void(double seconds, std::uint16_t order, std::uint16_t order_count)> progress;
  // Called after every player tick; a test's window on the player.
  std::function<void()> after_tick;
  // When set, the audio goes here as it is rendered instead of into RenderResult::audio: each
  // piece (a quarter of a second at most) is appended straight to the vector this returns
  // when asked with the piece's size in bytes; null stops the render (the output failed).
  std::function<std::vector<std::uint8_t>*(std::size_t bytes)> audio_out;
};

struct RenderResult {
  bool loaded = false;
  std::optional<SongLoadFailure> failure;  // why the song could not be set up
  std::string song_name;
  std::uint16_t order_count = 0;
  std::uint8_t channels = 0;
  bool wrapped = false;  // stopped where the song wrapped back
  std::uint64_t ticks = 0;
  std::vector<std::uint8_t> audio;  // frames in the output mode's own bytes
  std::uint32_t frames = 0;
  std::uint16_t rate = 0, mode = 0;
  // render_s3m_to_wav: the whole file is written, or the errno of what failed.
  bool written = false;
  int write_error = 0;
};

RenderResult render_s3m(const std::filesystem::path& file, const RenderOptions& options);

// Renders into a WAV file as the audio comes, through a bounded buffer (the memory used does
// not grow with the song). The file is created only once the module has loaded.
RenderResult render_s3m_to_wav(const std::filesystem::path& file, const std::filesystem::path& wav,
                               RenderOptions options);

// A RIFF WAVE file of the result's audio; false when the file cannot be written.
bool write_wav(const std::filesystem::path& file, const RenderResult& result);
