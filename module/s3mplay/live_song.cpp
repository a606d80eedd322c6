// The live song; see live_song.h.
#include "module/s3mplay/live_song.h"

#include "module/module.h"
#include "module/player.h"
#include "module/s3m_loader.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/runtime.h"
#include "sound/memory.h"
#include "sound/mixer.h"
#include "sound/offline_output.h"

std::unique_ptr<LiveSong> LiveSong::open(const std::filesystem::path& file, std::uint16_t rate,
                                         LoadError& error) {
  std::unique_ptr<LiveSong> song(new LiveSong());
  MachineConfig config;
  config.clock = ClockKind::sim;  // the audio device sets the pace, not the PC's clock
  config.dos_dir = file.has_parent_path() ? file.parent_path().string() : ".";
  song->pc_ = std::make_unique<Pc>(config);
  song->scope_ = std::make_unique<MachineScope>(song->pc_->machine);
  sound::memory_init();
  sound::sound_device_init();
  song->output_ =
      std::make_unique<sound::OfflineOutput>(rate, sound::MODE_STEREO | sound::MODE_16BIT);
  try {
    mod::s3m_load(file.filename().string(), song->module_);
  } catch (const ProgramExit& e) {
    error.exit_code = e.code;
    error.report = song->pc_->machine.stdout_transcript();
    song->module_ = {};
    return nullptr;
  }
  const mod::Module* module = mod::record<mod::Module>(song->module_);
  song->name_ = std::string(module->name.data());
  song->channels_ = module->channel_count;
  (void)sound::mixer::open_channels(module->channel_count);
  mod::player_init();
  mod::player_start(song->module_);
  LiveSong* self = song.get();
  song->output_->set_tick_callback([self]() -> sound::Status {
    self->before_tick();
    (void)mod::player_tick();  // the player looks at no status of its own either
    self->after_tick();
    return 0;
  });
  return song;
}

LiveSong::~LiveSong() {
  if (!module_.is_nil()) {
    mod::player_stop();
    mod::module_free(module_);
    (void)sound::mixer::close_channels();
  }
  output_.reset();
}

std::span<const std::uint8_t> LiveSong::render(std::uint32_t frames) {
  return output_->render(frames);
}

SongPosition LiveSong::position() const {
  using mod::player;
  const mod::Module* module = mod::record<mod::Module>(module_);
  SongPosition p;
  p.order = player.order_position;
  p.order_count = module->order_count;
  p.pattern = pc_->machine.host_ptr(module->order_list)[player.order_position & 0xFF];
  p.row = player.row;
  (void)sound::mixer::mixer_get_levels(p.left, p.right);  // a mixer not yet run: silence
  return p;
}

// A row tick that lands the player on an earlier order, or on the same or an earlier row of
// the same order without a pattern loop asking for it, is the song's wrap.
void LiveSong::before_tick() {
  using mod::player;
  row_tick_ = player.tick + 1 >= player.speed && player.pattern_delay == 0;
  order_before_ = player.order_position;
  row_before_ = player.row;
}

void LiveSong::after_tick() {
  using mod::player;
  if (!row_tick_ || seeking_) {
    seeking_ = false;
    return;
  }
  if (player.order_position < order_before_ ||
      (player.order_position == order_before_ && player.row <= row_before_ &&
       player.loop_request == 0))
    wrapped_ = true;
}

void LiveSong::seek_order(int order, int step) {
  using mod::player;
  const mod::Module* module = mod::record<mod::Module>(module_);
  const std::uint8_t* orders = pc_->machine.host_ptr(module->order_list);
  const int count = module->order_count;
  if (count == 0) return;
  // Skip markers are passed over in the direction of the step.
  for (int tries = 0; tries < count; ++tries) {
    order = ((order % count) + count) % count;
    if (orders[order] != mod::ORDER_SKIP && orders[order] != mod::ORDER_END) break;
    order += step < 0 ? -1 : 1;
  }
  // Between two ticks the player can start a pattern from its top, as its own order change
  // does: the next row tick reads row 0 of the new pattern.
  player.order_position = static_cast<std::uint16_t>(order);
  player.row = 0;
  player.read_position = 0;
  player.pattern_delay = 0;
  player.tick = static_cast<std::uint16_t>(player.speed > 0 ? player.speed - 1 : 0);
  seeking_ = true;
}
