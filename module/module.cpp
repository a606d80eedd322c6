// Effect tables of the module model and module_free; see module.h.
#include "module/module.h"

#include "module/player.h"
#include "sound/memory.h"
#include "sound/sound_device.h"

namespace mod {

// Maps S3M commands to the player's effect numbers and takes a loaded module apart again. A
// command letter indexes LETTER_EFFECTS, the S letter goes on through its high parameter nibble to
// S_EFFECTS, and the resulting number indexes EFFECT_NAMES. The names are matched by position
// alone, so a changed value in enum Effect needs its string moved with it. module_free works from
// the inside out, samples before instruments and pattern data before the pattern table, because
// each outer block holds the addresses of the inner ones.
const std::array<std::string_view, EFFECT_COUNT> EFFECT_NAMES = {
    "",
    "Set speed",
    "Position jump",
    "Pattern break",
    "Volume slide",
    "Slide down",
    "Slide up",
    "Tone portamento",
    "Vibrato",
    "Tremor",
    "Arpeggio",
    "Vibrato+vol",
    "Tone+vol",
    "",
    "Master vol. slide",
    "Sample offset",
    "Panning slide",
    "Retrig",
    "Tremolo",
    "",
    "Set tempo",
    "Fine vibrato",
    "Set master volume",
    "Music sync.",
    "Set panning",
    "Panbrello",
    "",
    "Fine volume down",
    "Fine volume up",
    "Fine slide down",
    "Extra fine down",
    "Fine slide up",
    "Extra fine up",
    "Fine pan. left",
    "Fine pan. right",
    "Retrig+vol",
    "",
    "Set glissando",
    "Set finetune",
    "Set vibrato wave",
    "Set tremolo wave",
    "Set pan. wave",
    "",
    "",
    "Set panning 16",
    "",
    "Stereo control",
    "Pattern loop",
    "Note cut",
    "Note delay",
    "Pattern delay",
    "Funk repeat",
    "",
    "Fine tempo down",
    "Fine tempo up",
    "Fine master down",
    "Fine master up",
    "Set volume",
    "Tempo slide",
};

// Index 0 is unused; M (13) has no effect in this player.
const std::array<std::uint8_t, 27> LETTER_EFFECTS = {
    EFFECT_NONE,   SET_SPEED,    POSITION_JUMP,     PATTERN_BREAK,
    VOLUME_SLIDE,  SLIDE_DOWN,   SLIDE_UP,          TONE_PORTAMENTO,
    VIBRATO,       TREMOR,       ARPEGGIO,          VIBRATO_VOL,
    TONE_VOL,      EFFECT_NONE,  MASTER_VOL_SLIDE,  SAMPLE_OFFSET,
    PANNING_SLIDE, RETRIG,       TREMOLO,           EFFECT_NONE /* S: see S_EFFECTS */,
    SET_TEMPO,     FINE_VIBRATO, SET_MASTER_VOLUME, MUSIC_SYNC,
    SET_PANNING,   PANBRELLO,    SET_PANNING_16,
};

// The index is the high nibble of the S parameter and the low nibble stays as the effect's own
// parameter: SB3 picks entry 11, PATTERN_LOOP, with 3 passes.
const std::array<std::uint8_t, 16> S_EFFECTS = {
    EFFECT_NONE, SET_GLISSANDO, SET_FINETUNE,   SET_VIBRATO_WAVE, SET_TREMOLO_WAVE, SET_PAN_WAVE,
    EFFECT_NONE, EFFECT_NONE,   SET_PANNING_16, EFFECT_NONE,      STEREO_CONTROL,   PATTERN_LOOP,
    NOTE_CUT,    NOTE_DELAY,    PATTERN_DELAY,  EFFECT_NONE,
};

// Freeing goes on whatever a step answers: every block the loader took is given back.
void module_free(FarPtr& module_ref) {
  (void)sound::sound_device->ops.clear_channels();
  if (module_ref.is_nil()) return;
  Module* mod = record<Module>(module_ref);

  if (!mod->instruments.is_nil()) {
    for (std::uint16_t i = 0; i < mod->instrument_count; ++i) {
      Instrument* ins = record_at<Instrument>(mod->instruments, i);
      if (ins->samples.is_nil()) continue;
      for (std::uint16_t s = 0; s < ins->sample_count; ++s) {
        Sample* smp = record_at<Sample>(ins->samples, s);
        // Handle 0 marks a sample that was never registered with the device, so there is nothing
        // to remove. The handle has to be read before the block holding the Sample record is freed
        // below.
        if (smp->handle != 0) (void)sound::sound_device->ops.remove_sample(smp->handle);
        smp->handle = 0;
        smp->data = NIL_PTR;
        smp->length = 0;
      }
      (void)sound::mem_free(ins->samples);
      ins->samples = NIL_PTR;
    }
  }

  if (!mod->pattern_table.is_nil()) {
    // Without the usage table no pattern data is freed, only the pointers are cleared; a pattern's
    // data counts as owned only where its entry is 1.
    const std::uint8_t* used =
        mod->pattern_used.is_nil() ? nullptr : machine().host_ptr(mod->pattern_used);
    for (std::uint16_t p = 0; p < mod->pattern_count; ++p) {
      PatternRecord* pat = record_at<PatternRecord>(mod->pattern_table, p);
      if (used != nullptr && used[p] == 1 && !pat->data.is_nil()) {
        // The flag decides what the pointer means: an EmsBlock record for ems_free or a plain heap
        // block for mem_free. It must still have the value it had when the patterns were stored.
        if ((mod->flags & MF_EMS_PATTERNS) != 0) {
          (void)sound::ems_free(pat->data);
        } else {
          (void)sound::mem_free(pat->data);
        }
      }
      pat->data = NIL_PTR;
    }
  }

  // mem_free ignores nil addresses, so a partly built module is released as well.
  (void)sound::mem_free(mod->pattern_table);
  (void)sound::mem_free(mod->instruments);
  (void)sound::mem_free(mod->order_list);
  (void)sound::mem_free(mod->channel_panning);
  (void)sound::mem_free(mod->pattern_used);
  player_forget_module(module_ref);
  (void)sound::mem_free(module_ref);
  module_ref = NIL_PTR;
}

}  // namespace mod
