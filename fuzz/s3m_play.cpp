// Fuzz harness: an S3M file through the loader, then up to a few thousand player ticks through
// the real software mixer on a sim PC, with the samples in EMS or (odd-sized inputs) in
// conventional memory. Building a PC costs more than most inputs, so each of the two kinds
// is built once and lent to input after input, put back as it was switched on between them
// (song_bench.h); the audio goes through one small buffer, which nothing reads.
#include <array>
#include <vector>

#include "fuzz/harness.h"
#include "module/s3m2wav/render.h"
#include "module/s3m2wav/song_bench.h"

int fuzz_s3m_play(std::span<const std::uint8_t> data) {
  static std::array<SongBench, 2> benches;  // with EMS, without
  static std::vector<std::uint8_t> audio;
  RenderOptions options;
  options.rate = 4000;  // a low rate keeps the mixing cheap; the ticks are what matter
  options.mode = sound::MODE_STEREO | sound::MODE_16BIT;
  // Twice through: the second pass plays what the first left behind (tempo, global volume,
  // effect memories, loop counters), as s3mplay --loop and s3m2wav --seconds play on; further
  // passes replay the same. A song that does not come round in 40 s (2000 ticks at tempo
  // 125, 4000 at 255) is cut there.
  options.passes = 2;
  options.longest_song_seconds = 40;
  const bool with_ems = data.size() % 2 == 0;
  options.ems_kib = with_ems ? 4096 : 0;
  options.bench = &benches[with_ems ? 0 : 1];
  options.audio_out = [](std::size_t) {
    audio.clear();
    return &audio;
  };
  render_s3m(fuzz_write_file("FUZZ.S3M", data), options);
  return 0;
}
