// Fuzz harness: a PCX body's run-length code decoded into a 320x200 picture; never more pixels
// than the picture holds.
#include <cstdlib>
#include <vector>

#include "doorstory/picture_source.h"
#include "fuzz/harness.h"

int fuzz_picture_body(std::span<const std::uint8_t> data) {
  static std::vector<std::uint8_t> screen(doorstory::PICTURE_PIXELS);
  const std::size_t written = doorstory::decode_picture_body(data, screen);
  if (written > screen.size()) std::abort();
  return 0;
}
