// One S3M song set up to play as the intro plays it, for the tools that take a song of any
// origin (s3m2wav, s3mplay, the fuzz harness, benchmarks and tests): a sim PC of its own whose
// DOS directory is the song's folder, the sound device's memory, a card output without a card
// with the mixer behind it, the module loaded by s3m_load and the player started on it. A song
// that cannot be set up comes back as a SongLoadFailure: which check failed and where, which
// each tool words with describe_load_failure. A caller of thousands of songs has the PC lent
// by a SongBench instead (song_bench.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "module/s3m_loader.h"
#include "platform/far_ptr.h"
#include "sound/sound_device.h"

class Machine;
class MachineScope;
class Pc;
class SongBench;
namespace mod {
struct Module;
}
namespace sound {
class OfflineOutput;
}

struct SongSettings {
  std::uint16_t rate = 44100;
  std::uint16_t mode = sound::MODE_STEREO | sound::MODE_16BIT;
  // Expanded memory of the PC (0: none, samples then live in conventional memory). The audio
  // is the same either way; mapping EMS pages costs time.
  std::uint32_t ems_kib = 4096;
  std::uint32_t heap_kib = 512;  // the PC's heap in conventional memory
};

// Why a song could not be set up. The host's own checks of the file come first; the others
// are the loader's (S3mCheck).
enum class SongProblem : std::uint8_t {
  unreadable,           // the host cannot look at or read the file: `error` (errno)
  is_directory,         // a folder
  not_a_file,           // a device, a pipe or a socket
  no_signature,         // no "SCRM" where an S3M header has it, whatever the loader stopped at
  cut_short,            // the loader read past the end: `load` says what and where
  not_arranged,         // no playable order
  dos_error,            // DOS refused to open the file or to seek in it: `load.dos_error`
  conventional_memory,  // the PC's heap (`heap_kib`) had no block of `load.needed` bytes
  expanded_memory,      // the PC's EMS (`ems_kib`) had no room for `load.needed` bytes
  ended,                // the program ended for another reason: `error` is its exit code
};

struct SongLoadFailure {
  SongProblem problem = SongProblem::unreadable;
  int error = 0;
  mod::S3mLoadFailure load;  // the loader's report, for its problems
  std::uint32_t heap_kib = 0, ems_kib = 0;
};

// The reason in a host tool's words, to follow "TOOL: FILE: ", e.g. "is a directory",
// "cut short at byte 300 (pattern 0 needs 124 bytes from byte 288)".
std::string describe_load_failure(const SongLoadFailure& failure);

// Watches the player for the song's wrap back: a row whose processing sends it to an earlier
// order, or to the same or an earlier row of the same order without a pattern loop asking for
// it. Call before_tick and after_tick around every player tick.
class SongWrapWatch {
 public:
  static bool row_tick();
  bool wrapped() const { return wraps_ > 0; }
  // The song has wrapped back `passes` times and the next tick would start a row: that many
  // plays of the song are over.
  bool song_ended(std::uint32_t passes = 1) const { return wraps_ >= passes && row_tick(); }
  void before_tick();
  void after_tick();
  // The next tick follows a move of the player's own position (a seek): not a wrap.
  void skip_next_tick() { skip_next_ = true; }

 private:
  std::uint32_t wraps_ = 0;
  bool row_tick_ = false, skip_next_ = false;
  std::uint16_t order_ = 0, row_ = 0;
};

class SongSetup {
 public:
  // Sets the song up, or returns null with `failure` filled in. One song at a time: its PC is
  // the current machine while it lives. On the bench's PC when one is given (the bench then
  // serves no other song until this one is gone), else on a new PC of its own.
  static std::unique_ptr<SongSetup> open(const std::filesystem::path& file,
                                         const SongSettings& settings, SongLoadFailure& failure,
                                         SongBench* bench = nullptr);
  // Stops the player and gives back the module and the channels, and a bench's PC.
  ~SongSetup();
  SongSetup(const SongSetup&) = delete;
  SongSetup& operator=(const SongSetup&) = delete;

  Machine& machine();
  const Machine& machine() const;
  // The card's output; the caller sets its tick callback to run the player.
  sound::OfflineOutput& output() { return *output_; }
  FarPtr module() const { return module_; }
  const mod::Module& module_record() const;
  std::string name() const;
  std::uint8_t channels() const;
  std::uint16_t order_count() const;

 private:
  SongSetup() = default;

  std::unique_ptr<Pc> own_pc_;
  SongBench* bench_ = nullptr;
  Pc* pc_ = nullptr;  // own_pc_'s or the bench's
  std::unique_ptr<MachineScope> scope_;
  std::unique_ptr<sound::OfflineOutput> output_;
  FarPtr module_;
};
