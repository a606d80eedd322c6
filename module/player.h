// The sequencer: plays a loaded Module tick by tick from the timer interrupt. On a row's first
// tick it unpacks the row and applies notes, instruments, volumes and the effects' first-tick
// work; on the other ticks it runs the effects; after every tick it sends each channel's volume
// and rate to the sound device. The state is global and visible, as the effect routines and
// the tests read it. The player looks at no status of the device's operations: it runs at
// interrupt time and has nobody to report a failure to.
#pragma once

#include <algorithm>
#include <cstdint>

#include "module/module.h"
#include "module/waveform.h"
#include "platform/far_ptr.h"
#include "sound/sound_device.h"

namespace mod {

// One channel's event of the current row; 255 in every field that the row does not carry.
struct RowEvent {
  std::uint8_t note;
  std::uint8_t instrument;
  std::uint8_t volume;
  std::uint8_t effect;
  std::uint8_t parameter;
};

constexpr std::uint8_t CHANNEL_NOTE_PRESENT = 1;  // ChannelState::flags

constexpr std::uint16_t PANNING_SURROUND = 4004;  // channel panning meaning surround

struct ChannelState {
  std::uint8_t note;  // last note played or aimed at; 255 = none yet
  std::uint8_t effect;
  std::uint8_t parameter;
  std::uint8_t flags;
  std::uint8_t offset_memory;
  std::uint8_t parameter_memory;
  Modulation vibrato;
  Modulation tremolo;
  Modulation panbrello;
  std::uint8_t tremor_phase, tremor_counter;  // phase 0 sounding, 1 silent
  std::uint8_t volume;                        // base volume 0..63
  std::uint8_t stopped;
  std::uint16_t portamento_speed;
  std::uint16_t period;  // base period, 0 before the first note
  std::uint16_t portamento_target;
  std::uint16_t start_offset;
  FarPtr event;  // this channel's RowEvent
  std::uint8_t output_volume;
  std::int16_t instrument;  // index from 0, -1 = none
  std::uint16_t panning;    // 0..256, PANNING_SURROUND
  std::uint16_t output_period;
  std::uint8_t silent_rows;
  std::uint8_t cut;
  std::uint16_t cut_position;
  // "Pattern loop" of this channel: each channel loops on its own, so loops on several
  // channels of one row end as trackers play them. Cleared when the order position changes.
  std::uint8_t pattern_loop_row, pattern_loop_count;
};

struct PlayerState {
  FarPtr module;  // nil when idle
  std::uint16_t tick;
  std::uint16_t speed;
  std::uint16_t tempo;
  std::uint16_t order_position;
  std::uint16_t loop_order;
  std::uint16_t row;  // row about to be played
  std::uint16_t read_position;
  std::uint16_t pattern_delay;
  std::uint8_t master_volume;
  std::uint16_t min_period, max_period;
  std::int16_t max_volume;
  std::uint16_t output_mode;
  std::uint8_t jump_request, break_request, loop_request;
  std::uint16_t jump_order;
  std::uint16_t break_row;
  std::uint16_t loop_row_target;
  std::int16_t sync_value;
  FarPtr channel_block;  // FILE_CHANNELS x ChannelState
  FarPtr row_buffer;     // FILE_CHANNELS x RowEvent
  // The module has no playable pattern (every playable order is a skip marker): ticks then
  // only send the output.
  bool nothing_to_play;

  // What a row or tick is working on; the effect routines act on these.
  std::uint16_t current_channel_index;
  ChannelState* current_channel;
  Instrument* current_instrument;
  Sample* current_sample;
};

extern PlayerState player;

void player_init();
void player_start(FarPtr module);
void player_stop();
sound::Status player_tick();
void player_exit_hook();
// module_free tells the player that a module is gone.
void player_forget_module(FarPtr module);

// Shared with the effect routines; all act on the current channel.
std::uint16_t note_to_period(std::uint8_t note);
std::uint32_t period_to_rate(std::uint16_t period);
void trigger_note(std::uint8_t note);
void process_event(const RowEvent& event);
void set_order(std::uint16_t position);
void set_row(std::uint16_t row);
void set_channel_volume(int volume);
void set_output_volume(int volume);
void set_period(std::uint16_t period);
void set_output_period(std::uint16_t period);
void apply_panning();
// A channel's panning (0..256) on the device's scale (0..128).
constexpr std::uint16_t device_panning(int pan) {
  return static_cast<std::uint16_t>(std::min((pan + 1) / 2, int{sound::PAN_RIGHT}));
}
void set_speed(std::uint16_t speed);
void set_tempo(std::uint16_t tempo);
// Makes channel ch the current channel (and its instrument and sample current).
void select_channel(std::uint16_t ch);
ChannelState* channel_state(std::uint16_t ch);

}  // namespace mod
