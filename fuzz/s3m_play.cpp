// Fuzz harness: an S3M file through the loader, then a few thousand player ticks through the
// real software mixer on a sim PC, with the samples in EMS or (odd-sized inputs) in
// conventional memory.
#include "fuzz/harness.h"
#include "module/s3m2wav/render.h"

int fuzz_s3m_play(std::span<const std::uint8_t> data) {
  RenderOptions options;
  options.rate = 4000;  // a low rate keeps the mixing cheap; the ticks are what matter
  options.mode = sound::MODE_STEREO | sound::MODE_16BIT;
  options.seconds = 40;  // 2000 ticks at tempo 125, 4000 at 255
  options.ems_kib = data.size() % 2 == 0 ? 4096 : 0;
  render_s3m(fuzz_write_file("FUZZ.S3M", data), options);
  return 0;
}
