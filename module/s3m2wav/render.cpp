// S3M rendering; see render.h.
#include "module/s3m2wav/render.h"

#include <cmath>
#include <fstream>

#include "module/module.h"
#include "module/player.h"
#include "module/s3m_loader.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/runtime.h"
#include "sound/memory.h"
#include "sound/mixer.h"
#include "sound/offline_output.h"

namespace {
constexpr std::uint32_t RENDER_CHUNK_DIVISOR = 20;  // render in twentieths of a second
constexpr double UPDATE_RATE_UNITS = 100.0;         // update rates are hundredths of a Hz

void put16(std::ofstream& out, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out.write(b, 2);
}
void put32(std::ofstream& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v));
  put16(out, static_cast<std::uint16_t>(v >> 16));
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
  double tick_frames_total = 0;  // where the ticks fall in the output, in frames
  double end_frame = 0;
  output.set_tick_callback([&]() -> sound::Status {
    if (ended) return 0;
    if (!options.seconds && watch.song_ended()) {
      ended = true;
      end_frame = tick_frames_total;
      return 0;
    }
    watch.before_tick();
    mod::player_tick();
    watch.after_tick();
    ++result.ticks;
    // The tick just begun lasts one update period at the tempo now set.
    tick_frames_total += options.rate * UPDATE_RATE_UNITS / (mod::player.tempo * 40.0);
    if (options.after_tick) options.after_tick();
    return 0;
  });

  const std::uint32_t chunk = std::max<std::uint32_t>(options.rate / RENDER_CHUNK_DIVISOR, 1);
  const double limit_seconds = options.seconds.value_or(options.longest_song_seconds);
  const auto limit = static_cast<std::uint32_t>(std::llround(limit_seconds * options.rate));
  std::uint32_t frames = 0;
  std::uint32_t next_progress = 0;
  result.audio.reserve(std::size_t{std::min(limit, 120u * options.rate)} * output.frame_bytes());
  while (frames < limit && !(ended && frames >= end_frame)) {
    const std::uint32_t n = std::min(chunk, limit - frames);
    const auto bytes = output.render(n);
    result.audio.insert(result.audio.end(), bytes.begin(), bytes.end());
    frames += n;
    if (options.progress && frames >= next_progress) {
      options.progress(static_cast<double>(frames) / options.rate, mod::player.order_position,
                       mod->order_count);
      next_progress = frames + options.rate / 2;
    }
  }
  if (ended) {
    frames = std::min(frames, static_cast<std::uint32_t>(std::llround(end_frame)));
    result.wrapped = true;
  }
  result.frames = frames;
  result.audio.resize(std::size_t{frames} * output.frame_bytes());

  mod::player_stop();
  mod::module_free(module);
  (void)sound::mixer::close_channels();
  return result;
}

bool write_wav(const std::filesystem::path& file, const RenderResult& r) {
  std::ofstream out(file, std::ios::binary);
  if (!out) return false;
  const std::uint16_t channels = (r.mode & sound::MODE_STEREO) != 0 ? 2 : 1;
  const std::uint16_t bits = (r.mode & sound::MODE_16BIT) != 0 ? 16 : 8;
  const std::uint16_t block = static_cast<std::uint16_t>(channels * bits / 8);
  const auto data_bytes = static_cast<std::uint32_t>(r.audio.size());
  out.write("RIFF", 4);
  put32(out, 36 + data_bytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, channels);
  put32(out, r.rate);
  put32(out, std::uint32_t{r.rate} * block);
  put16(out, block);
  put16(out, bits);
  out.write("data", 4);
  put32(out, data_bytes);
  out.write(reinterpret_cast<const char*>(r.audio.data()),
            static_cast<std::streamsize>(data_bytes));
  return static_cast<bool>(out);
}
