// The live song; see live_song.h.
#include "module/s3mplay/live_song.h"

#include "module/module.h"
#include "module/player.h"
#include "platform/machine.h"
#include "sound/mixer.h"
#include "sound/offline_output.h"

std::unique_ptr<LiveSong> LiveSong::open(const std::filesystem::path& file, std::uint16_t rate,
                                         SongLoadFailure& failure) {
  std::unique_ptr<LiveSong> live(new LiveSong());
  SongSettings settings;
  settings.rate = rate;
  settings.mode = sound::MODE_STEREO | sound::MODE_16BIT;
  live->song_ = SongSetup::open(file, settings, failure);
  if (live->song_ == nullptr) return nullptr;
  LiveSong* self = live.get();
  live->song_->output().set_tick_callback([self]() -> sound::Status {
    self->watch_.before_tick();
    (void)mod::player_tick();  // the player looks at no status of its own either
    self->watch_.after_tick();
    return 0;
  });
  return live;
}

std::span<const std::uint8_t> LiveSong::render(std::uint32_t frames) {
  return song_->output().render(frames);
}

SongPosition LiveSong::position() const {
  using mod::player;
  const mod::Module& module = song_->module_record();
  SongPosition p;
  p.order = player.order_position;
  p.order_count = module.order_count;
  p.pattern = song_->machine().host_ptr(module.order_list.linear())[player.order_position & 0xFF];
  p.row = player.row;
  (void)sound::mixer::mixer_get_levels(p.left, p.right);  // a mixer not yet run: silence
  return p;
}

void LiveSong::seek_order(int order, int step) {
  using mod::player;
  const mod::Module& module = song_->module_record();
  const std::uint8_t* orders = song_->machine().host_ptr(module.order_list.linear());
  const int count = module.order_count;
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
  watch_.skip_next_tick();
}
