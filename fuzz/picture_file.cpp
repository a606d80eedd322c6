// Fuzz harness: doorstory's picture file (quernaxe.dat, a 320x200 PCX) loaded with its palette
// into mode-13h memory by the unpacked program.
#include "doorstory/picture_source.h"
#include "fuzz/doorstory_pc.h"

int fuzz_picture_file(std::span<const std::uint8_t> data) {
  static FuzzDoorstoryPc pc;
  static const std::uint8_t plain_program[] = {'M', 'Z', 0, 0};
  (void)fuzz_write_file(FuzzDoorstoryPc::PROGRAM, plain_program);
  (void)fuzz_write_file("quernaxe.dat", data);
  pc.run([] {
    doorstory::check_packed_data();
    doorstory::picture_count = 1;
    doorstory::set_picture_name(1, "quernaxe.dat");
    doorstory::load_picture(1, doorstory::MODE13_SCREEN, true);
  });
  return 0;
}
