// The effects on pitch and play position: slides, portamento, vibrato, arpeggio, finetune,
// sample offset and retrigger. Each acts on the player's current channel.
#include <algorithm>
#include <array>

#include "module/effects.h"
#include "module/pitch_tables.h"
#include "module/player.h"
#include "module/waveform.h"

namespace mod::effects {

namespace {
constexpr int SLIDE_UNITS = 4;  // period units per slide step
constexpr std::uint8_t SEMITONES = 12;

ChannelState& channel() {
  return *player.current_channel;
}
bool first_tick() {
  return player.tick == 0;
}

// The base period moved by `step` units. A slide that would leave the 16-bit range is held at
// its edge rather than wrapped round to the other end: below 0 it stays at the lowest period
// (1 before the limits), above FFFFh at the highest. Landing on exactly 0 stays 0, which
// leaves the output period as it is.
std::uint16_t slid_period(int step) {
  const int p = channel().period + step;
  if (p < 0) return 1;
  return static_cast<std::uint16_t>(std::min(p, 0xFFFF));
}
}  // namespace

void slide_down(std::uint8_t x) {
  channel().period = slid_period(SLIDE_UNITS * x);
  set_period(channel().period);
}

void slide_up(std::uint8_t x) {
  channel().period = slid_period(-SLIDE_UNITS * x);
  set_period(channel().period);
}

void fine_slide_down(std::uint8_t x) {
  if (first_tick()) set_period(slid_period(SLIDE_UNITS * x));
}

void fine_slide_up(std::uint8_t x) {
  if (first_tick()) set_period(slid_period(-SLIDE_UNITS * x));
}

void extra_fine_down(std::uint8_t x) {
  if (first_tick()) set_period(slid_period(x));
}

void extra_fine_up(std::uint8_t x) {
  if (first_tick()) set_period(slid_period(-x));
}

void tone_portamento(std::uint8_t x) {
  ChannelState& c = channel();
  // Parameter 0 keeps the stored speed, which is how tone_vol continues a glide.
  if (x != 0) c.portamento_speed = static_cast<std::uint16_t>(SLIDE_UNITS * x);
  const std::uint16_t target = c.portamento_target;
  if (target == 0) return;
  if (c.period < target) {
    // The wider type keeps the sum from wrapping before the comparison. From 1700 at speed 16
    // towards 1712, the result 1716 is cut to 1712.
    const std::uint32_t p = std::uint32_t{c.period} + c.portamento_speed;
    set_period(p >= target ? target : static_cast<std::uint16_t>(p));
  } else {
    const std::int32_t p = std::int32_t{c.period} - c.portamento_speed;
    set_period(p <= target ? target : static_cast<std::uint16_t>(p));
  }
  // Clearing the target ends the glide; the effect then does nothing until another note sets one.
  if (c.period == target) c.portamento_target = 0;
}

void vibrato(std::uint8_t x) {
  if (first_tick()) return;
  ChannelState& c = channel();
  if (low_nibble(x) != 0) c.vibrato.depth = low_nibble(x);
  if (high_nibble(x) != 0) c.vibrato.speed = high_nibble(x);
  int shift = c.effect == FINE_VIBRATO ? 6 : 4;
  const Module* mod = record<Module>(player.module);
  if ((mod->flags & MF_DEEP_VIBRATO) == 0) ++shift;
  const int p = c.period + swing(c.vibrato, shift);
  // A swing below period 1 is held at the lower limit rather than wrapped to a high period.
  set_output_period(static_cast<std::uint16_t>(std::clamp(p, 1, 0xFFFF)));
}

// The parameter belongs to the volume slide; the 0 passed on makes vibrato go on with its stored
// depth and speed.
void vibrato_vol(std::uint8_t x) {
  volume_slide(x);
  vibrato(0);
}

void tone_vol(std::uint8_t x) {
  volume_slide(x);
  tone_portamento(0);
}

void arpeggio(std::uint8_t x) {
  const ChannelState& c = channel();
  if (!is_real_note(c.note)) return;
  const std::array<int, 3> added_semitones = {0, high_nibble(x), low_nibble(x)};
  int octave = c.note >> 4;
  // The cycle is base note, high nibble, low nibble. With 37h on note 40h, tick 1 plays 43h, tick
  // 2 plays 47h and tick 3 plays 40h again.
  int semitone = low_nibble(c.note) + added_semitones[player.tick % 3];
  if (semitone >= SEMITONES) {
    semitone -= SEMITONES;
    ++octave;
  }
  set_output_period(note_to_period(static_cast<std::uint8_t>(octave << 4 | semitone)));
}

// The speed is written to the sample record, so it affects later notes on other channels that use
// the same sample.
void set_finetune(std::uint8_t x) {
  if (player.current_sample != nullptr)
    player.current_sample->c2_speed = FINETUNE_C2_SPEEDS[x & 0xF];
}

void set_vibrato_wave(std::uint8_t x) {
  channel().vibrato.waveform = x;
  channel().vibrato.position = 0;
}

void sample_offset(std::uint8_t x) {
  ChannelState& c = channel();
  if ((c.flags & CHANNEL_NOTE_PRESENT) == 0) return;
  c.start_offset = static_cast<std::uint16_t>(c.start_offset + x * 256);
  const Sample* s = player.current_sample;
  if (s == nullptr || c.start_offset > s->length) {
    (void)sound::sound_device->ops.stop_sound(player.current_channel_index);
    c.stopped = 1;
  } else {
    trigger_note(c.note);
  }
}

void retrig(std::uint8_t x) {
  if (x != 0 && player.tick % x == 0) {
    (void)sound::sound_device->ops.set_position(player.current_channel_index,
                                                channel().start_offset);
  }
}

void retrig_vol(std::uint8_t x) {
  const std::uint8_t y = low_nibble(x), h = high_nibble(x);
  if (y == 0 || player.tick % y != 0) return;
  (void)sound::sound_device->ops.set_position(player.current_channel_index, channel().start_offset);
  const int volume = channel().volume;
  if (RETRIG_VOLUME_FACTORS[h] == 0) {
    set_channel_volume(volume + RETRIG_VOLUME_STEPS[h]);
  } else {
    set_channel_volume(volume * RETRIG_VOLUME_FACTORS[h] / 16);
  }
}

}  // namespace mod::effects
