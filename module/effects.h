// Effect dispatch: the conversion an effect gets when its row is read (parameter memory and
// the S3M special forms), and one routine for a row's first tick and one for its other ticks
// per effect number. The routines act on the player's current channel.
#pragma once

#include <array>
#include <cstdint>

#include "module/module.h"

namespace mod::effects {

// An effect parameter's two halves: h and l of the effect descriptions.
constexpr std::uint8_t high_nibble(std::uint8_t x) {
  return x >> 4;
}
constexpr std::uint8_t low_nibble(std::uint8_t x) {
  return x & 0x0F;
}

using EffectRoutine = void (*)(std::uint8_t x);

struct EffectRoutines {
  EffectRoutine first_tick;
  EffectRoutine other_ticks;
};

// Indexed by effect number; every entry is callable (unused numbers do nothing).
extern const std::array<EffectRoutines, EFFECT_COUNT> EFFECT_ROUTINES;

// Stores the effect of the current channel's row, with memory recall and conversions applied.
void convert_effect(std::uint8_t effect, std::uint8_t x);
bool uses_parameter_memory(std::uint8_t effect);

// The effect routines of both tick kinds, one per effect, as the dispatch table names them.
// Pitch and position.
void slide_down(std::uint8_t x);
void slide_up(std::uint8_t x);
void fine_slide_down(std::uint8_t x);
void fine_slide_up(std::uint8_t x);
void extra_fine_down(std::uint8_t x);
void extra_fine_up(std::uint8_t x);
void tone_portamento(std::uint8_t x);
void vibrato(std::uint8_t x);
void vibrato_vol(std::uint8_t x);
void tone_vol(std::uint8_t x);
void arpeggio(std::uint8_t x);
void set_finetune(std::uint8_t x);
void set_vibrato_wave(std::uint8_t x);
void sample_offset(std::uint8_t x);
void retrig(std::uint8_t x);
void retrig_vol(std::uint8_t x);
// Volume.
void volume_slide(std::uint8_t x);
void fine_volume_down(std::uint8_t x);
void fine_volume_up(std::uint8_t x);
void tremolo(std::uint8_t x);
void set_tremolo_wave(std::uint8_t x);
void tremor(std::uint8_t x);
void set_master_volume_effect(std::uint8_t x);
void master_vol_slide(std::uint8_t x);
void fine_master_down(std::uint8_t x);
void fine_master_up(std::uint8_t x);
// Panning.
void set_panning(std::uint8_t x);
void set_panning_16(std::uint8_t x);
void stereo_control(std::uint8_t x);
void panning_slide(std::uint8_t x);
void fine_pan_left(std::uint8_t x);
void fine_pan_right(std::uint8_t x);
void panbrello(std::uint8_t x);
void set_pan_wave(std::uint8_t x);
// Speed, tempo and song flow.
void set_speed_effect(std::uint8_t x);
void set_tempo_effect(std::uint8_t x);
void tempo_slide(std::uint8_t x);
void position_jump(std::uint8_t x);
void pattern_break(std::uint8_t x);
void pattern_loop(std::uint8_t x);
void pattern_delay(std::uint8_t x);
void note_cut(std::uint8_t x);
void note_delay(std::uint8_t x);
void music_sync(std::uint8_t x);

}  // namespace mod::effects
