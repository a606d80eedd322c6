// A PC lent to one song after another, for a caller that sets up thousands of songs in one
// process (the fuzz harness): building a PC (its megabyte of memory, the video memory cleared,
// the expanded memory) costs more than setting up and playing most songs. Between two songs
// the bench puts back everything a song's set-up, play and tear-down can change: the address
// space as it was at power-on (heap blocks, the loader's last words on the screen and the
// BIOS cursor), the EMS driver's handles and pages, the files DOS still has open, the screen's
// cursor and the standard output noted; the run time (exit chain, heap) starts anew for each
// song, and the heap manager's records go with the song, so the bench holds no host memory of
// it between songs. Virtual time runs on, as a PC's does from one program to the next; nothing
// a song does reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Pc;
struct MachineConfig;

// What tells one song's PC from another's: its DOS folder and its memories.
struct SongPc {
  std::string folder;  // the DOS current directory: the song's own folder
  std::uint32_t ems_kib = 0;
  std::uint32_t heap_kib = 0;
  bool operator==(const SongPc&) const = default;
  // A sim machine: whoever takes the audio sets the pace, not the PC's clock.
  MachineConfig config() const;
};

class SongBench {
 public:
  SongBench();
  ~SongBench();
  SongBench(const SongBench&) = delete;
  SongBench& operator=(const SongBench&) = delete;

  // The PC for `wanted`, as it was switched on, with the run time started: the bench's own
  // when it was built for the same, a new one otherwise. Lent to one song at a time, until
  // give_back.
  Pc& lend(const SongPc& wanted);
  // The song is over (its player stopped, its memory and channels given back): puts the PC
  // back as the file's comment says.
  void give_back();

 private:
  std::unique_ptr<Pc> pc_;
  SongPc built_for_;
  std::vector<std::uint8_t> power_on_memory_;  // the address space as the PC started
  bool lent_ = false;
};
