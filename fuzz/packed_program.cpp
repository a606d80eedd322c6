// Fuzz harness: the packed program's own executable, its trailer damaged in every way, found
// by check_packed_data and its first picture loaded through the directory it gives.
#include <cstdlib>

#include "doorstory/picture_source.h"
#include "fuzz/doorstory_pc.h"

int fuzz_packed_program(std::span<const std::uint8_t> data) {
  static FuzzDoorstoryPc pc;
  (void)fuzz_write_file(FuzzDoorstoryPc::PROGRAM, data);
  pc.run([] {
    doorstory::check_packed_data();
    doorstory::picture_count = 1;
    // Where the trailer is missing the program falls back to the picture file; none is there.
    if (!doorstory::is_packed) return;
    doorstory::load_picture(1, doorstory::MODE13_SCREEN, true);
  });
  return 0;
}
