// S3M rendering; see render.h.
#include "module/s3m2wav/render.h"

#include <cmath>
#include <memory>

#include "module/player.h"
#include "module/s3m2wav/wav_writer.h"
#include "sound/mixer.h"
#include "sound/offline_output.h"

namespace {
constexpr std::uint32_t RENDER_CHUNK_DIVISOR = 4;  // render in quarters of a second

std::uint16_t channels_of(std::uint16_t mode) {
  return (mode & sound::MODE_STEREO) != 0 ? 2 : 1;
}
std::uint16_t bits_of(std::uint16_t mode) {
  return (mode & sound::MODE_16BIT) != 0 ? 16 : 8;
}

}  // namespace

// Loads the song, then pulls audio in chunks from its output. While mixing, the output calls back
// at tick ends, and that callback drives the player and notices the song's end. The loop
// afterwards trims the audio to that end. A failed load returns early with loaded unset.
RenderResult render_s3m(const std::filesystem::path& file, const RenderOptions& options) {
  RenderResult result;
  result.rate = options.rate;
  result.mode = options.mode;

  SongSettings settings;
  settings.rate = options.rate;
  settings.mode = options.mode;
  settings.ems_kib = options.ems_kib;
  SongLoadFailure failure;
  const std::unique_ptr<SongSetup> song = SongSetup::open(file, settings, failure, options.bench);
  if (song == nullptr) {
    result.failure = failure;
    return result;
  }
  result.loaded = true;
  result.song_name = song->name();
  result.order_count = song->order_count();
  result.channels = song->channels();
  sound::OfflineOutput& output = song->output();

  SongWrapWatch watch;
  bool ended = false;
  // Where the ticks fall in the output: the frames the mixer has produced when a tick
  // completes, counted in the mixer's own tick lengths (whole, even frame counts), from the
  // first frame it mixed.
  const std::uint32_t frame_bytes = output.frame_bytes();
  std::uint64_t mixed_frames = 0;
  // The tick length is in bytes, so it is divided down to frames. This first value covers the tick
  // already being mixed before the callback has run once.
  std::uint64_t running_tick_frames = sound::mixer::mixer_state.tick_length / frame_bytes;
  std::uint64_t end_frame = 0;
  output.set_tick_callback([&]() -> sound::Status {
    if (ended) return 0;
    // Adds the tick that has just finished, using the length noted when it began. player_tick may
    // change the tempo, so the length is read again after it. Ticks of 882 and then 1000 frames
    // complete at 882 and 1882.
    mixed_frames += running_tick_frames;
    // Tested before player_tick, so end_frame falls on the boundary ahead of the tick that would
    // play past the end. With a fixed number of seconds the test is skipped and the song plays on
    // through wraps.
    if (!options.seconds && watch.song_ended(options.passes)) {
      ended = true;
      end_frame = mixed_frames;
      return 0;
    }
    watch.before_tick();
    mod::player_tick();
    watch.after_tick();
    ++result.ticks;
    running_tick_frames = sound::mixer::mixer_state.tick_length / frame_bytes;
    if (options.after_tick) options.after_tick();
    return 0;
  });

  // At 44100 Hz a chunk is 11025 frames. The minimum of 1 keeps the loop advancing at rates below
  // 4, where the division gives 0.
  const std::uint32_t chunk = std::max<std::uint32_t>(options.rate / RENDER_CHUNK_DIVISOR, 1);
  const double limit_seconds = options.seconds.value_or(options.longest_song_seconds);
  const auto limit = static_cast<std::uint32_t>(std::llround(limit_seconds * options.rate));
  std::uint32_t frames = 0;
  std::uint32_t next_progress = 0;
  if (!options.audio_out)
    result.audio.reserve(std::size_t{std::min(limit, 120u * options.rate)} * frame_bytes);
  // The end alone does not stop the loop, since end_frame may still lie ahead of the frames
  // delivered so far.
  while (frames < limit && !(ended && frames >= end_frame)) {
    std::uint32_t n = std::min(chunk, limit - frames);
    std::vector<std::uint8_t>* out = &result.audio;
    if (options.audio_out && (out = options.audio_out(std::size_t{n} * frame_bytes)) == nullptr)
      break;
    // The buffer may already hold earlier audio, so the trim below counts from here and cuts
    // nothing before this chunk.
    const std::size_t start = out->size();
    output.render_append(n, *out);
    // The mixer runs ahead of the card, so the song's end is known before the card plays it.
    if (ended && frames + n > end_frame) {
      // With 22050 frames done, a chunk of 11025 and the end at 30000, 7950 frames are kept. An
      // end at or before the chunk's start keeps none, and the loop then stops.
      n = end_frame > frames ? static_cast<std::uint32_t>(end_frame - frames) : 0;
      out->resize(start + std::size_t{n} * frame_bytes);
    }
    frames += n;
    if (options.progress && frames >= next_progress) {
      options.progress(static_cast<double>(frames) / options.rate, mod::player.order_position,
                       result.order_count);
      // At 44100 Hz reports come after 0.25 s, 0.75 s, 1.25 s and so on, as frames grow by quarter
      // seconds.
      next_progress = frames + options.rate / 2;
    }
  }
  result.wrapped = ended;
  result.frames = frames;
  return result;
}

// Needs a result whose audio was collected in memory; with audio_out set, the samples went to that
// callback's buffers instead.
bool write_wav(const std::filesystem::path& file, const RenderResult& r) {
  WavWriter out(file, r.rate, channels_of(r.mode), bits_of(r.mode));
  out.append(r.audio);
  return out.finish();
}

RenderResult render_s3m_to_wav(const std::filesystem::path& file, const std::filesystem::path& wav,
                               RenderOptions options) {
  std::unique_ptr<WavWriter> out;
  // The writer is created on first use. render_s3m asks for a buffer only after a successful load,
  // so a module that fails to load never gets as far as a WAV writer.
  auto open = [&] {
    if (!out)
      out = std::make_unique<WavWriter>(wav, options.rate, channels_of(options.mode),
                                        bits_of(options.mode));
  };
  options.audio_out = [&](std::size_t bytes) -> std::vector<std::uint8_t>* {
    open();
    // Nothing more is worth rendering once the file has failed.
    return out->ok() ? &out->buffer(bytes) : nullptr;
  };
  RenderResult result = render_s3m(file, options);
  if (!result.loaded) return result;
  // Covers a render that asked for no buffer, such as 0.00001 s at 44100 Hz, which rounds to 0
  // frames; finish still needs a writer.
  open();
  result.written = out->finish();
  result.write_error = out->error();
  return result;
}
