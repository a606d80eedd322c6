// The effects on speed, tempo and the course of the song: jumps, breaks and loops are
// requests that the sequencer carries out after the whole row; delays, note cut and note
// delay act on the current channel's ticks.
#include <algorithm>

#include "module/effects.h"
#include "module/player.h"

namespace mod::effects {

namespace {
constexpr int MIN_TEMPO = 32;
constexpr int MAX_TEMPO = 255;

ChannelState& channel() {
  return *player.current_channel;
}
}  // namespace

void set_speed_effect(std::uint8_t x) {
  set_speed(x);
}

void set_tempo_effect(std::uint8_t x) {
  set_tempo(x);
}

void tempo_slide(std::uint8_t x) {
  const int tempo =
      high_nibble(x) == 0 ? player.tempo - low_nibble(x) : player.tempo + low_nibble(x);
  set_tempo(static_cast<std::uint16_t>(std::clamp(tempo, MIN_TEMPO, MAX_TEMPO)));
}

void position_jump(std::uint8_t x) {
  player.jump_request = 1;
  player.jump_order = x;
}

void pattern_break(std::uint8_t x) {
  player.break_request = 1;
  player.break_row = static_cast<std::uint16_t>(high_nibble(x) * 10 + low_nibble(x));
}

void pattern_loop(std::uint8_t x) {
  ChannelState& c = channel();
  // The row being processed: the sequencer advances the row after the whole row is done.
  if (x == 0) {
    c.pattern_loop_row = static_cast<std::uint8_t>(player.row);
    return;
  }
  if (c.pattern_loop_count != 0) {
    const bool last_pass = c.pattern_loop_count == 1;
    --c.pattern_loop_count;
    if (last_pass) {
      // A finished loop starts the next one after itself, as trackers do; a second SBx
      // without its own SB0 would otherwise take the song back into the first loop for ever.
      c.pattern_loop_row = static_cast<std::uint8_t>(player.row + 1);
      return;
    }
  } else {
    c.pattern_loop_count = x;
  }
  player.loop_request = 1;
  player.loop_row_target = c.pattern_loop_row;
}

void pattern_delay(std::uint8_t x) {
  player.pattern_delay = x;
}

void note_cut(std::uint8_t x) {
  if (x != player.tick) return;
  (void)sound::sound_device->ops.get_position(player.current_channel_index, channel().cut_position);
  (void)sound::sound_device->ops.stop_sound(player.current_channel_index);
  channel().cut = 1;
}

void note_delay(std::uint8_t x) {
  if (x == player.tick) process_event(*record<RowEvent>(channel().event));
}

void music_sync(std::uint8_t x) {
  player.sync_value = x;
}

}  // namespace mod::effects
