// Row-time effect conversion and the dispatch table; see effects.h.
#include <algorithm>

#include "module/effects.h"
#include "module/player.h"

namespace mod::effects {

namespace {
// Turns the effect read from a row into the number and parameter kept on the current channel, and
// maps effect numbers to their tick routines. convert_effect runs once per row, before the row's
// event is processed, because event handling looks at the converted effect. The stored number then
// indexes EFFECT_ROUTINES on the first tick and on the other ticks. The two parameter memories
// live in the channel, so they carry over from row to row. Unused numbers lead to this empty
// routine, which lets callers skip a null test.
void nothing(std::uint8_t) {}

// Tone portamento is not among them: it keeps its own speed, so G00 goes on at the last G's.
constexpr std::array<std::uint8_t, 11> MEMORY_EFFECTS = {
    VOLUME_SLIDE, SLIDE_DOWN, SLIDE_UP,         TREMOR,        ARPEGGIO, VIBRATO_VOL,
    TONE_VOL,     TREMOLO,    MASTER_VOL_SLIDE, PANNING_SLIDE, RETRIG,
};

// The D/P/N pattern: xF with x not 0 is the fine "up" form (parameter x), Fy with y not 0 the
// fine "down" form (parameter y); D0F and DF0 stay plain slides.
void fine_form(std::uint8_t& effect, std::uint8_t& x, std::uint8_t up, std::uint8_t down) {
  // 3Fh becomes "up" by 3 and F3h "down" by 3. FFh meets both patterns, and the first test makes
  // it "up" by 15.
  const std::uint8_t h = high_nibble(x), l = low_nibble(x);
  if (h != 0 && l == 0xF) {
    effect = up;
    x = h;
  } else if (h == 0xF && l != 0) {
    effect = down;
    x = l;
  }
}

// The pitch slide pattern: Ex/Fx above DFh are the fine (F) and extra fine (E) forms.
void fine_slide_form(std::uint8_t& effect, std::uint8_t& x, std::uint8_t extra_fine,
                     std::uint8_t fine) {
  // E4h turns into an extra fine slide of 4 and F4h into a fine slide of 4, while DFh stays a
  // plain slide.
  if (x < 0xE0) return;
  effect = high_nibble(x) == 0xE ? extra_fine : fine;
  x = low_nibble(x);
}
}  // namespace

bool uses_parameter_memory(std::uint8_t effect) {
  return std::find(MEMORY_EFFECTS.begin(), MEMORY_EFFECTS.end(), effect) != MEMORY_EFFECTS.end();
}

void convert_effect(std::uint8_t effect, std::uint8_t x) {
  ChannelState* c = player.current_channel;
  // One memory serves all effects of the channel: a nonzero parameter replaces it even when the
  // effect itself does not recall, so a later volume slide with 0 may pick up another effect's
  // value.
  if (x != 0) c->parameter_memory = x;
  if (uses_parameter_memory(effect)) x = c->parameter_memory;
  // Sample offsets also have a memory of their own, so other effects in between do not disturb the
  // recalled offset.
  if (effect == SAMPLE_OFFSET) {
    if (x != 0) c->offset_memory = x;
    x = c->offset_memory;
  }
  // Recall comes first, so a remembered 3Fh selects the fine form just as a written one does.
  switch (effect) {
    case SLIDE_DOWN:
      fine_slide_form(effect, x, EXTRA_FINE_DOWN, FINE_SLIDE_DOWN);
      break;
    case SLIDE_UP:
      fine_slide_form(effect, x, EXTRA_FINE_UP, FINE_SLIDE_UP);
      break;
    case VOLUME_SLIDE:
      fine_form(effect, x, FINE_VOLUME_UP, FINE_VOLUME_DOWN);
      break;
    case PANNING_SLIDE:
      fine_form(effect, x, FINE_PAN_RIGHT, FINE_PAN_LEFT);
      break;
    case SET_TEMPO:
      // set_tempo ignores values below 32, which frees them for slides: 05h lowers the tempo by 5
      // per tick, 13h raises it by 3.
      if (x < 0x20) effect = TEMPO_SLIDE;
      break;
    case MASTER_VOL_SLIDE:
      fine_form(effect, x, FINE_MASTER_UP, FINE_MASTER_DOWN);
      break;
    default:
      break;
  }
  // The parameter stays whole: 93h means every 3 ticks with volume step 9, which retrig_vol takes
  // apart.
  if (effect == RETRIG && high_nibble(x) != 0) effect = RETRIG_VOL;
  c->effect = effect;
  c->parameter = x;
}

// First-tick routine and other-tick routine of every effect number, side by side.
const std::array<EffectRoutines, EFFECT_COUNT> EFFECT_ROUTINES = [] {
  std::array<EffectRoutines, EFFECT_COUNT> t{};
  t.fill({nothing, nothing});
  t[SET_SPEED] = {set_speed_effect, nothing};
  t[POSITION_JUMP] = {position_jump, nothing};
  t[PATTERN_BREAK] = {pattern_break, nothing};
  t[VOLUME_SLIDE] = {volume_slide, volume_slide};
  t[SLIDE_DOWN] = {nothing, slide_down};
  t[SLIDE_UP] = {nothing, slide_up};
  t[TONE_PORTAMENTO] = {nothing, tone_portamento};
  t[VIBRATO] = {nothing, vibrato};
  t[TREMOR] = {tremor, tremor};
  t[ARPEGGIO] = {nothing, arpeggio};
  t[VIBRATO_VOL] = {nothing, vibrato_vol};
  t[TONE_VOL] = {nothing, tone_vol};
  t[MASTER_VOL_SLIDE] = {nothing, master_vol_slide};
  t[SAMPLE_OFFSET] = {sample_offset, nothing};
  t[PANNING_SLIDE] = {nothing, panning_slide};
  t[RETRIG] = {retrig, retrig};
  t[TREMOLO] = {nothing, tremolo};
  t[SET_TEMPO] = {set_tempo_effect, nothing};
  t[FINE_VIBRATO] = {nothing, vibrato};
  t[SET_MASTER_VOLUME] = {set_master_volume_effect, nothing};
  t[MUSIC_SYNC] = {music_sync, nothing};
  t[SET_PANNING] = {set_panning, nothing};
  t[PANBRELLO] = {nothing, panbrello};
  t[FINE_VOLUME_DOWN] = {fine_volume_down, fine_volume_down};
  t[FINE_VOLUME_UP] = {fine_volume_up, fine_volume_up};
  // Fine slides test for tick 0 themselves. They stand in both columns because a delayed row's
  // repeats run the other-tick routine at tick 0, so the slide acts once per repeat.
  t[FINE_SLIDE_DOWN] = {fine_slide_down, fine_slide_down};
  t[EXTRA_FINE_DOWN] = {extra_fine_down, extra_fine_down};
  t[FINE_SLIDE_UP] = {fine_slide_up, fine_slide_up};
  t[EXTRA_FINE_UP] = {extra_fine_up, extra_fine_up};
  t[FINE_PAN_LEFT] = {fine_pan_left, fine_pan_left};
  t[FINE_PAN_RIGHT] = {fine_pan_right, fine_pan_right};
  t[RETRIG_VOL] = {retrig_vol, retrig_vol};
  t[SET_GLISSANDO] = {nothing, nothing};
  t[SET_FINETUNE] = {set_finetune, nothing};
  t[SET_VIBRATO_WAVE] = {set_vibrato_wave, nothing};
  t[SET_TREMOLO_WAVE] = {set_tremolo_wave, nothing};
  t[SET_PAN_WAVE] = {set_pan_wave, nothing};
  t[SET_PANNING_16] = {set_panning_16, nothing};
  t[STEREO_CONTROL] = {stereo_control, nothing};
  t[PATTERN_LOOP] = {pattern_loop, nothing};
  // The parameter names the tick to act on, which may be 0 or a later one, so both columns need
  // the routine.
  t[NOTE_CUT] = {note_cut, note_cut};
  t[NOTE_DELAY] = {note_delay, note_delay};
  t[PATTERN_DELAY] = {pattern_delay, nothing};
  t[FINE_MASTER_DOWN] = {fine_master_down, fine_master_down};
  t[FINE_MASTER_UP] = {fine_master_up, fine_master_up};
  t[TEMPO_SLIDE] = {nothing, tempo_slide};
  return t;
}();

}  // namespace mod::effects
