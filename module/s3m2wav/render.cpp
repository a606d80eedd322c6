// S3M rendering; see render.h.
#include "module/s3m2wav/render.h"

#include <cmath>
#include <memory>

#include "module/module.h"
#include "module/player.h"
#include "module/s3m2wav/wav_writer.h"
#include "module/s3m_loader.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/runtime.h"
#include "sound/memory.h"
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

// Watches the song for its wrap back: a row whose processing sends the player to an earlier
// order, or to the same or an earlier row of the same order without a pattern loop asking
// for it. The song ends where the next row would start.
class WrapWatch {
 public:
  static bool row_tick() {
    return mod::player.tick + 1 >= mod::player.speed && mod::player.pattern_delay == 0;
  }
  bool song_ended() const { return wrapped_ && row_tick(); }
  void before_tick() {
    row_tick_ = row_tick();
    order_ = mod::player.order_position;
    row_ = mod::player.row;
  }
  void after_tick() {
    if (!row_tick_) return;
    const bool back = mod::player.order_position < order_ ||
                      (mod::player.order_position == order_ && mod::player.row <= row_ &&
                       mod::player.loop_request == 0);
    if (back) wrapped_ = true;
  }

 private:
  bool wrapped_ = false, row_tick_ = false;
  std::uint16_t order_ = 0, row_ = 0;
};
}  // namespace

RenderResult render_s3m(const std::filesystem::path& file, const RenderOptions& options) {
  RenderResult result;
  result.rate = options.rate;
  result.mode = options.mode;

  MachineConfig config;
  config.clock = ClockKind::sim;
  config.ems_kib = options.ems_kib;
  config.dos_dir = file.has_parent_path() ? file.parent_path().string() : ".";
  Pc pc(config);
  Machine& machine = pc.machine;
  MachineScope scope(machine);
  sound::memory_init();
  sound::sound_device_init();

  sound::OfflineOutput output(options.rate, options.mode);
  FarPtr module;
  try {
    mod::s3m_load(file.filename().string(), module);
  } catch (const ProgramExit& e) {
    result.exit_code = e.code;
    result.report = machine.stdout_transcript();
    return result;
  }
  result.loaded = true;
  const mod::Module* mod = mod::record<mod::Module>(module);
  result.song_name = std::string(mod->name.data());
  result.order_count = mod->order_count;
  result.channels = mod->channel_count;

  (void)sound::mixer::open_channels(mod->channel_count);
  mod::player_init();
  mod::player_start(module);

  WrapWatch watch;
  bool ended = false;
  // Where the ticks fall in the output: the frames the mixer has produced when a tick
  // completes, counted in the mixer's own tick lengths (whole, even frame counts), from the
  // first frame it mixed.
  const std::uint32_t frame_bytes = output.frame_bytes();
  std::uint64_t mixed_frames = 0;
  std::uint64_t running_tick_frames = sound::mixer::mixer_state.tick_length / frame_bytes;
  std::uint64_t end_frame = 0;
  output.set_tick_callback([&]() -> sound::Status {
    if (ended) return 0;
    mixed_frames += running_tick_frames;
    if (!options.seconds && watch.song_ended()) {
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

  const std::uint32_t chunk = std::max<std::uint32_t>(options.rate / RENDER_CHUNK_DIVISOR, 1);
  const double limit_seconds = options.seconds.value_or(options.longest_song_seconds);
  const auto limit = static_cast<std::uint32_t>(std::llround(limit_seconds * options.rate));
  std::uint32_t frames = 0;
  std::uint32_t next_progress = 0;
  if (!options.audio_out)
    result.audio.reserve(std::size_t{std::min(limit, 120u * options.rate)} * frame_bytes);
  while (frames < limit && !(ended && frames >= end_frame)) {
    std::uint32_t n = std::min(chunk, limit - frames);
    std::vector<std::uint8_t>* out = &result.audio;
    if (options.audio_out && (out = options.audio_out(std::size_t{n} * frame_bytes)) == nullptr)
      break;
    const std::size_t start = out->size();
    output.render_append(n, *out);
    // The mixer runs ahead of the card, so the song's end is known before the card plays it.
    if (ended && frames + n > end_frame) {
      n = end_frame > frames ? static_cast<std::uint32_t>(end_frame - frames) : 0;
      out->resize(start + std::size_t{n} * frame_bytes);
    }
    frames += n;
    if (options.progress && frames >= next_progress) {
      options.progress(static_cast<double>(frames) / options.rate, mod::player.order_position,
                       mod->order_count);
      next_progress = frames + options.rate / 2;
    }
  }
  result.wrapped = ended;
  result.frames = frames;

  mod::player_stop();
  mod::module_free(module);
  (void)sound::mixer::close_channels();
  return result;
}

bool write_wav(const std::filesystem::path& file, const RenderResult& r) {
  WavWriter out(file, r.rate, channels_of(r.mode), bits_of(r.mode));
  out.append(r.audio);
  return out.finish();
}

RenderResult render_s3m_to_wav(const std::filesystem::path& file, const std::filesystem::path& wav,
                               RenderOptions options) {
  std::unique_ptr<WavWriter> out;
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
  open();
  result.written = out->finish();
  result.write_error = out->error();
  return result;
}
