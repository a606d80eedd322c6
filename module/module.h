// The in-memory music module as the S3M loader builds it and the player reads it: header,
// order list, patterns in the player's own packed row format, instruments with their samples
// and the channel panning. Every record lives in the PC's memory (mem_alloc blocks) and is
// reached through host pointers obtained from far pointers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/far_ptr.h"
#include "platform/machine.h"
#include "platform/runtime/far_record.h"
#include "sound/memory.h"

namespace mod {

constexpr std::uint16_t FORMAT_S3M = 1;

// Module flags.
constexpr std::uint8_t MF_EMS_PATTERNS = 1 << 0;    // pattern data lives in EMS blocks
constexpr std::uint8_t MF_STEREO = 1 << 1;          // channel panning used on a stereo device
constexpr std::uint8_t MF_FAST_VOLSLIDES = 1 << 2;  // volume slides also act on tick 0
constexpr std::uint8_t MF_AMIGA_LIMITS = 1 << 3;    // periods limited to 452..3424
constexpr std::uint8_t MF_ZERO_VOL_STOP = 1 << 6;   // silent for more than 3 rows: stop
constexpr std::uint8_t MF_DEEP_VIBRATO = 1 << 7;    // vibrato depth not halved

// Order list entries.
constexpr std::uint8_t ORDER_SKIP = 254;
constexpr std::uint8_t ORDER_END = 255;

// Packed row format: event flag bits and special note and field values.
constexpr std::uint8_t EVENT_CHANNEL_MASK = 0x1F;
constexpr std::uint8_t EVENT_NOTE = 0x20;    // note byte and instrument byte follow
constexpr std::uint8_t EVENT_VOLUME = 0x40;  // volume byte follows
constexpr std::uint8_t EVENT_EFFECT = 0x80;  // effect number and parameter follow
constexpr std::uint8_t NOTE_OFF = 254;
constexpr std::uint8_t NO_NOTE = 255;
constexpr std::uint8_t NO_INSTRUMENT = 255;
constexpr std::uint8_t NO_VOLUME = 255;
constexpr std::uint8_t NOTE_LIMIT = 159;  // real notes lie below, with a semitone below 12
constexpr std::uint16_t ROWS_PER_PATTERN = 64;
constexpr std::uint8_t MAX_CHANNELS = 16;   // channels the player runs
constexpr std::uint8_t FILE_CHANNELS = 32;  // channel slots in a file and in the player's tables

constexpr bool is_real_note(std::uint8_t note) {
  return note < NOTE_LIMIT && (note & 0x0F) < 12;
}

struct Sample {
  std::array<char, 32> name;
  std::uint16_t handle;  // from add_sample, 1..256; 0 = not registered
  FarPtr data;           // the device's copy, as add_sample reported it
  std::int32_t length;   // bytes; for a looping sample its loop end
  std::uint16_t looped;  // 1 = forward loop
  std::int32_t loop_start;
  std::int32_t loop_end;  // exclusive
  std::uint16_t volume;
  std::uint32_t c2_speed;  // Hz of C in octave 4
};

struct Instrument {
  std::array<char, 32> name;
  std::uint16_t sample_count;  // 1 loaded, 0 empty
  FarPtr samples;              // sample_count x Sample
};

struct PatternRecord {
  std::uint16_t data_length;
  std::uint16_t row_count;
  FarPtr data;  // heap block, or EmsBlock record with MF_EMS_PATTERNS; nil when not loaded
};

struct Module {
  std::array<char, 32> name;
  std::uint16_t format_type;
  std::uint16_t order_count;  // playable entries at the start of the order list
  std::uint16_t instrument_count;
  std::uint16_t pattern_count;  // 1 + highest pattern played
  std::uint8_t channel_count;   // 1..16
  std::uint8_t global_volume;
  std::uint8_t initial_speed;
  std::uint8_t initial_tempo;
  std::uint8_t flags;
  FarPtr channel_panning;  // 32 x uint16, 0..128
  FarPtr order_list;       // file's order count + 2 bytes
  FarPtr instruments;      // instrument_count x Instrument
  FarPtr pattern_table;    // pattern_count x PatternRecord
  FarPtr pattern_used;     // 256 bytes, 1 = referenced by a playable order and loaded
  std::uint16_t restart_position;
};

// A record in the PC's memory seen from the host, alone or as element `index` of an array.
template <class T>
T* record(FarPtr p) {
  return &far_record<T>(p);
}
template <class T>
T* record_at(FarPtr array, std::size_t index) {
  return record<T>(
      FarPtr::from_linear(array.linear() + static_cast<std::uint32_t>(index * sizeof(T))));
}

// Effect numbers of the player (S3M commands are converted into these).
enum Effect : std::uint8_t {
  EFFECT_NONE = 0,
  SET_SPEED = 1,
  POSITION_JUMP = 2,
  PATTERN_BREAK = 3,
  VOLUME_SLIDE = 4,
  SLIDE_DOWN = 5,
  SLIDE_UP = 6,
  TONE_PORTAMENTO = 7,
  VIBRATO = 8,
  TREMOR = 9,
  ARPEGGIO = 10,
  VIBRATO_VOL = 11,
  TONE_VOL = 12,
  MASTER_VOL_SLIDE = 14,
  SAMPLE_OFFSET = 15,
  PANNING_SLIDE = 16,
  RETRIG = 17,
  TREMOLO = 18,
  SET_TEMPO = 20,
  FINE_VIBRATO = 21,
  SET_MASTER_VOLUME = 22,
  MUSIC_SYNC = 23,
  SET_PANNING = 24,
  PANBRELLO = 25,
  FINE_VOLUME_DOWN = 27,
  FINE_VOLUME_UP = 28,
  FINE_SLIDE_DOWN = 29,
  EXTRA_FINE_DOWN = 30,
  FINE_SLIDE_UP = 31,
  EXTRA_FINE_UP = 32,
  FINE_PAN_LEFT = 33,
  FINE_PAN_RIGHT = 34,
  RETRIG_VOL = 35,
  SET_GLISSANDO = 37,
  SET_FINETUNE = 38,
  SET_VIBRATO_WAVE = 39,
  SET_TREMOLO_WAVE = 40,
  SET_PAN_WAVE = 41,
  SET_PANNING_16 = 44,
  STEREO_CONTROL = 46,
  PATTERN_LOOP = 47,
  NOTE_CUT = 48,
  NOTE_DELAY = 49,
  PATTERN_DELAY = 50,
  FUNK_REPEAT = 51,
  FINE_TEMPO_DOWN = 53,
  FINE_TEMPO_UP = 54,
  FINE_MASTER_DOWN = 55,
  FINE_MASTER_UP = 56,
  SET_VOLUME = 57,
  TEMPO_SLIDE = 58,
};
constexpr std::size_t EFFECT_COUNT = 59;  // numbers 0..58

// The name of each effect number; empty for the unused numbers.
extern const std::array<std::string_view, EFFECT_COUNT> EFFECT_NAMES;

// S3M command letters A..Z (index 1..26) to effect numbers; S is resolved by S_EFFECTS.
extern const std::array<std::uint8_t, 27> LETTER_EFFECTS;
// The S command's high parameter nibble to effect numbers.
extern const std::array<std::uint8_t, 16> S_EFFECTS;

// Releases the module and everything it owns, and sets the reference to nil. Silences every
// device channel even when the reference is already nil.
void module_free(FarPtr& module);

}  // namespace mod
