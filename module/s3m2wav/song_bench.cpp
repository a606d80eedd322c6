// The song bench; see song_bench.h.
#include "module/s3m2wav/song_bench.h"

#include <algorithm>
#include <stdexcept>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

MachineConfig SongPc::config() const {
  MachineConfig c;
  c.clock = ClockKind::sim;
  c.ems_kib = ems_kib;
  c.heap_kib = heap_kib;
  c.dos_dir = folder;
  return c;
}

SongBench::SongBench() = default;
SongBench::~SongBench() = default;

Pc& SongBench::lend(const SongPc& wanted) {
  if (lent_) throw std::logic_error("SongBench: the PC is already lent to a song");
  if (pc_ == nullptr || !(built_for_ == wanted)) {
    pc_.reset();
    pc_ = std::make_unique<Pc>(wanted.config());
    built_for_ = wanted;
    const std::span<const std::uint8_t> memory = pc_->machine.memory();
    power_on_memory_.assign(memory.begin(), memory.end());
  }
  // The run time is the program's, not the PC's: it starts on the PC lent, as DOS starts a
  // program's, whatever PC had it last.
  runtime_init(pc_->machine, built_for_.heap_kib);
  lent_ = true;
  return *pc_;
}

void SongBench::give_back() {
  if (!lent_) return;
  lent_ = false;
  Machine& m = pc_->machine;
  const MachineScope scope(m);
  if (pc_->ems != nullptr) ems_reset(*pc_->ems);
  pc_->dos.close_files();
  heap_release();
  std::ranges::copy(power_on_memory_, m.memory().begin());
  pc_->vga.set_cursor_offset(0);
  m.note_screen_cleared();
}
