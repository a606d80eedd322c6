// The sequencer; see player.h.
#include "module/player.h"

#include <algorithm>
#include <cstring>

#include "module/effects.h"
#include "module/pitch_tables.h"
#include "platform/runtime/runtime.h"
#include "sound/memory.h"
#include "sound/timer_service.h"

namespace mod {

// Plays a module from the timer: player_tick counts ticks, reads a packed row when the count
// reaches the speed, runs effect routines on the ticks between, and then sends volumes and rates
// to the device. Everything works on this one shared state, and the effect routines find their
// channel through the current_* fields, so select_channel has to come before them. Jumps, breaks
// and loops are only noted while a row is processed and carried out by player_tick afterwards.
// player_init must run first, since it allocates the channel and row blocks that player_start
// clears and fills.
PlayerState player{};

namespace {
ExitProc previous_exit_proc = nullptr;

constexpr std::uint16_t DEFAULT_SPEED = 6;
constexpr std::uint16_t DEFAULT_TEMPO = 125;
constexpr std::uint16_t MIN_TEMPO = 32;
// Tempo 125 gives 125 * 40 = 5000 hundredths, that is 50 ticks a second; at speed 6 a row then
// lasts 120 ms.
constexpr std::uint16_t UPDATE_RATE_PER_BPM = 40;  // hundredths of Hz per beat per minute
constexpr std::uint8_t ZERO_VOLUME_STOP_ROWS = 3;  // silent rows allowed before the stop
constexpr std::int16_t MAX_VOLUME = 63;
// set_order follows skip markers and the wrap to the restart position; an 8-bit position
// visits every entry within two rounds, so a longer search can find nothing playable.
constexpr int ORDER_SEARCH_LIMIT = 2 * 256 + 2;

Module* current_module() {
  return record<Module>(player.module);
}

RowEvent* row_event(std::uint16_t ch) {
  return record_at<RowEvent>(player.row_buffer, ch);
}

// The packed rows of the pattern at the current order position; empty when there is none.
struct PatternView {
  const std::uint8_t* data = nullptr;
  std::uint16_t length = 0;
  // A view without data keeps this row count and length 0, so a missing pattern plays as 64 empty
  // rows instead of stopping the song.
  std::uint16_t rows = ROWS_PER_PATTERN;
};

PatternView current_pattern() {
  PatternView view;
  const Module* mod = current_module();
  const std::uint8_t number = machine().read8(mod->order_list.linear() + player.order_position);
  if (number >= mod->pattern_count) return view;
  const PatternRecord* pat = record_at<PatternRecord>(mod->pattern_table, number);
  if (pat->data.is_nil()) return view;
  FarPtr address = pat->data;
  // With EMS patterns the stored pointer names an EmsBlock record, and ems_map supplies the
  // address to read from. The mapping is done anew on each call, and a failure gives the empty
  // view.
  if ((mod->flags & MF_EMS_PATTERNS) != 0 && sound::ems_map(pat->data, address) != 0) return view;
  view.data = machine().host_ptr(address);
  view.length = pat->data_length;
  view.rows = pat->row_count;
  return view;
}

// Byte count of the event whose flag byte is `flags`, flag included.
std::uint16_t event_size(std::uint8_t flags) {
  // Flag 62h, a note and a volume on channel 2, gives 1 + 2 + 1 = 4 bytes.
  std::uint16_t size = 1;
  if ((flags & EVENT_NOTE) != 0) size += 2;
  if ((flags & EVENT_VOLUME) != 0) size += 1;
  if ((flags & EVENT_EFFECT) != 0) size += 2;
  return size;
}

std::uint16_t clamp_period(std::uint16_t p) {
  return std::clamp(p, player.min_period, player.max_period);
}

void set_instrument(std::uint8_t number) {
  const Module* mod = current_module();
  // Numbers count from 1 in the row and from 0 in the channel. Zero or a number past the last
  // instrument leaves the channel's present instrument in force.
  if (number == 0 || number > mod->instrument_count) return;
  ChannelState* c = player.current_channel;
  c->instrument = static_cast<std::int16_t>(number - 1);
  // sample_offset adds to this value, so a row that names an instrument starts again from the
  // sample's beginning.
  c->start_offset = 0;
  player.current_instrument = record_at<Instrument>(mod->instruments, number - 1);
  if (player.current_instrument->sample_count == 0) {
    // An empty instrument has nothing to play: the channel falls silent until an instrument
    // with a sample arrives.
    player.current_sample = nullptr;
    (void)sound::sound_device->ops.stop_sound(player.current_channel_index);
    c->stopped = 1;
    return;
  }
  player.current_sample = record<Sample>(player.current_instrument->samples);
  (void)sound::sound_device->ops.set_sample(player.current_channel_index,
                                            player.current_sample->handle);
  // The sample's own volume is only a default: process_event applies the row's volume after this
  // and so overrides it.
  set_channel_volume(player.current_sample->volume);
}

void reset_positions(ChannelState* c) {
  restart(c->vibrato);
  restart(c->tremolo);
  restart(c->panbrello);
}

bool is_vibrato_effect(std::uint8_t effect) {
  return effect == VIBRATO || effect == VIBRATO_VOL || effect == FINE_VIBRATO;
}

void unpack_row() {
  // FFh in each byte reads as no note, no instrument and no volume, and as an effect number beyond
  // EFFECT_COUNT, so channels the row doesn't mention do nothing.
  std::memset(machine().host_ptr(player.row_buffer), 0xFF, FILE_CHANNELS * sizeof(RowEvent));
  const PatternView pat = current_pattern();
  std::uint16_t pos = player.read_position;
  while (pos < pat.length) {
    const std::uint8_t flags = pat.data[pos++];
    // A zero flag byte ends the row. The read position is left just behind it, where the next row
    // starts.
    if (flags == 0) break;
    // A converted pattern never ends inside an event; stop cleanly if one does anyway.
    if (pos + event_size(flags) - 1 > pat.length) {
      pos = pat.length;
      break;
    }
    RowEvent* e = row_event(flags & EVENT_CHANNEL_MASK);
    if ((flags & EVENT_NOTE) != 0) {
      e->note = pat.data[pos++];
      e->instrument = pat.data[pos++];
    }
    if ((flags & EVENT_VOLUME) != 0) e->volume = pat.data[pos++];
    if ((flags & EVENT_EFFECT) != 0) {
      e->effect = pat.data[pos++];
      e->parameter = pat.data[pos++];
    }
  }
  player.read_position = pos;
}

void process_row() {
  player.jump_request = player.break_request = player.loop_request = 0;
  // Loop rows and counts belong to one order position, so they are cleared on arrival at another
  // one. A jump back to the same position keeps them.
  if (player.order_position != player.loop_order) {
    for (std::uint16_t ch = 0; ch < FILE_CHANNELS; ++ch) {
      channel_state(ch)->pattern_loop_row = channel_state(ch)->pattern_loop_count = 0;
    }
    player.loop_order = player.order_position;
  }
  unpack_row();
  const Module* mod = current_module();
  for (std::uint16_t ch = 0; ch < mod->channel_count; ++ch) {
    select_channel(ch);
    ChannelState* c = player.current_channel;
    const RowEvent* e = row_event(ch);
    c->event = FarPtr::from_linear(player.row_buffer.linear() + ch * sizeof(RowEvent));
    c->flags &= ~CHANNEL_NOTE_PRESENT;
    // c->effect still holds the previous row's effect here. Panbrello has been swinging the
    // device's panning, so the channel's stored panning is sent again; after convert_effect this
    // could no longer be detected.
    if (c->effect == PANBRELLO) apply_panning();
    if (e->effect >= 1 && e->effect < EFFECT_COUNT) {
      // Conversion comes before process_event, which looks at c->effect to choose between
      // triggering a note and sliding to it, and to decide whether volume and pitch are reset.
      mod::effects::convert_effect(e->effect, e->parameter);
    } else {
      c->effect = EFFECT_NONE;
    }
    if ((mod->flags & MF_ZERO_VOL_STOP) != 0) {
      // The volume tested is the one left by earlier rows, as this row's event is handled below.
      // The fourth silent row in succession stops the channel, and a note on that same row can
      // still start it again.
      if (c->volume == 0 && c->stopped == 0) {
        ++c->silent_rows;
      } else {
        c->silent_rows = 0;
      }
      if (c->silent_rows > ZERO_VOLUME_STOP_ROWS) {
        (void)sound::sound_device->ops.stop_sound(ch);
        c->stopped = 1;
      }
    }
    // A delayed event is left in the row buffer; note_delay finds it through c->event and
    // processes it when its tick comes.
    if (c->effect != NOTE_DELAY) process_event(*e);
    // The routine runs after the event, so sample_offset can see the note flag and the instrument
    // this row has set.
    mod::effects::EFFECT_ROUTINES[c->effect].first_tick(c->parameter);
  }
  // The row advances only after the last channel, because pattern_loop records player.row as the
  // row being played.
  ++player.row;
}

void run_other_ticks() {
  const Module* mod = current_module();
  for (std::uint16_t ch = 0; ch < mod->channel_count; ++ch) {
    select_channel(ch);
    mod::effects::EFFECT_ROUTINES[player.current_channel->effect].other_ticks(
        player.current_channel->parameter);
  }
}

void send_output() {
  const Module* mod = current_module();
  for (std::uint16_t ch = 0; ch < mod->channel_count; ++ch) {
    const ChannelState* c = channel_state(ch);
    // Master volume 64 passes the channel volume unchanged; 32 turns 63 into 32 * 63 / 64 = 31.
    const auto v = static_cast<std::uint8_t>(player.master_volume * c->output_volume / 64);
    (void)sound::sound_device->ops.set_volume(ch, v);
    // Period 0 means the channel has had no pitch since player_start cleared it, so its rate is
    // left alone.
    if (c->output_period != 0)
      (void)sound::sound_device->ops.set_rate(ch, period_to_rate(c->output_period));
  }
}

bool has_playable_order(const Module* mod) {
  const std::uint8_t* orders = machine().host_ptr(mod->order_list);
  return std::any_of(orders, orders + mod->order_count,
                     [](std::uint8_t o) { return o < ORDER_SKIP; });
}
}  // namespace

ChannelState* channel_state(std::uint16_t ch) {
  return record_at<ChannelState>(player.channel_block, ch);
}

void select_channel(std::uint16_t ch) {
  player.current_channel_index = ch;
  player.current_channel = channel_state(ch);
  player.current_instrument = nullptr;
  player.current_sample = nullptr;
  const Module* mod = current_module();
  const std::int16_t ins = player.current_channel->instrument;
  // An instrument of -1, as player_start sets it, leaves both current pointers null. Code that
  // uses them must allow for that.
  if (ins < 0 || ins >= mod->instrument_count) return;
  player.current_instrument =
      record_at<Instrument>(mod->instruments, static_cast<std::size_t>(ins));
  if (player.current_instrument->sample_count != 0 &&
      !player.current_instrument->samples.is_nil()) {
    player.current_sample = record<Sample>(player.current_instrument->samples);
  }
}

std::uint16_t note_to_period(std::uint8_t note) {
  const Sample* s = player.current_sample;
  if (s == nullptr || s->c2_speed == 0 || !is_real_note(note)) return 0;
  // The high nibble is the octave and each octave halves the period. Note 40h gives 27392 >> 4 =
  // 1712; a sample with c2_speed 16726 then gets 856, which plays twice as fast. The result 0
  // stands for no period.
  const std::uint32_t base = BASE_PERIODS[note & 0x0F] >> (note >> 4);
  return static_cast<std::uint16_t>(base * NEUTRAL_C2_SPEED / s->c2_speed);
}

std::uint32_t period_to_rate(std::uint16_t period) {
  return period == 0 ? 0 : PERIOD_RATE_CONSTANT / period;
}

void set_channel_volume(int volume) {
  const auto v = static_cast<std::uint8_t>(std::clamp(volume, 0, int{MAX_VOLUME}));
  player.current_channel->volume = v;
  // Sets the lasting volume and the audible one together. set_output_volume changes only the
  // audible one, so process_event can bring the lasting value back on a later row.
  player.current_channel->output_volume = v;
}

void set_output_volume(int volume) {
  player.current_channel->output_volume =
      static_cast<std::uint8_t>(std::clamp(volume, 0, int{MAX_VOLUME}));
}

void set_period(std::uint16_t period) {
  ChannelState* c = player.current_channel;
  // note_cut saved the play position when it stopped the channel. The first period set afterwards
  // hands that position back to the device, even when the period is 0 and changes nothing else.
  if (c->cut != 0) {
    c->cut = 0;
    (void)sound::sound_device->ops.set_position(player.current_channel_index, c->cut_position);
  }
  if (period == 0) return;
  // The clamped value becomes the base for later slides. set_output_period leaves the base alone,
  // so vibrato and arpeggio swing around a fixed pitch.
  c->period = c->output_period = clamp_period(period);
}

void set_output_period(std::uint16_t period) {
  if (period != 0) player.current_channel->output_period = clamp_period(period);
}

void apply_panning() {
  if ((player.output_mode & sound::MODE_STEREO) == 0) return;
  const std::uint16_t pan = player.current_channel->panning;
  if (pan == PANNING_SURROUND) {
    (void)sound::sound_device->ops.set_panning(player.current_channel_index, sound::PAN_SURROUND);
  } else {
    (void)sound::sound_device->ops.set_panning(player.current_channel_index, device_panning(pan));
  }
}

void set_speed(std::uint16_t speed) {
  if (speed != 0) player.speed = speed;
}

void set_tempo(std::uint16_t tempo) {
  // Values below 32 are ignored rather than raised to the limit, and an unchanged tempo doesn't
  // reprogram the device's update rate.
  if (tempo < MIN_TEMPO || tempo == player.tempo) return;
  player.tempo = tempo;
  (void)sound::sound_device->ops.set_update_rate(
      static_cast<std::uint16_t>(tempo * UPDATE_RATE_PER_BPM));
}

void trigger_note(std::uint8_t note) {
  ChannelState* c = player.current_channel;
  std::uint16_t p = note_to_period(note);
  c->note = note;
  c->stopped = 0;
  reset_positions(c);
  // Without a playable sample nothing is sent to the device, though the note is already remembered
  // and the waveforms are restarted.
  if (p == 0) return;
  p = clamp_period(p);
  (void)sound::sound_device->ops.play_sound(player.current_channel_index, period_to_rate(p));
  if (c->start_offset != 0) {
    (void)sound::sound_device->ops.set_position(player.current_channel_index, c->start_offset);
  }
  c->period = c->output_period = p;
  c->cut = 0;
}

void process_event(const RowEvent& e) {
  ChannelState* c = player.current_channel;
  if (e.instrument != NO_INSTRUMENT) set_instrument(e.instrument);
  if (e.volume != NO_VOLUME) {
    // A row without a volume undoes what effects did to the audible volume, except under tremor
    // and tremolo, which carry on across rows.
    set_channel_volume(e.volume);
  } else if (c->effect != TREMOR && c->effect != TREMOLO) {
    c->output_volume = c->volume;
    c->tremor_counter = 0;
    c->tremor_phase = 0;
  }
  if (e.note == NO_NOTE) {
    // Brings the pitch back after an arpeggio or an ended vibrato. A continuing vibrato is spared,
    // or its swing would snap to the base pitch at each row.
    if (!is_vibrato_effect(c->effect)) set_output_period(c->period);
    return;
  }
  if (e.note == NOTE_OFF) {
    (void)sound::sound_device->ops.stop_sound(player.current_channel_index);
    c->stopped = 1;
    return;
  }
  if (!is_real_note(e.note)) return;
  c->flags |= CHANNEL_NOTE_PRESENT;
  if (c->effect == TONE_PORTAMENTO || c->effect == TONE_VOL) {
    // A slide needs a pitch to start from, so the channel's first note is triggered outright.
    // Later notes only set the target, and the sounding sample plays on.
    if (c->note == NO_NOTE) trigger_note(e.note);
    c->note = e.note;
    reset_positions(c);
    c->portamento_target = note_to_period(e.note);
  } else {
    trigger_note(e.note);
  }
}

void set_order(std::uint16_t position) {
  const Module* mod = current_module();
  const std::uint8_t* orders = machine().host_ptr(mod->order_list);
  position &= 0xFF;
  for (int step = 0; step < ORDER_SEARCH_LIMIT; ++step) {
    player.order_position = position;
    player.row = 0;
    player.read_position = 0;
    // For the order list 0, 254, 1, a request for position 1 passes the marker and lands on 2, and
    // a request for 3 goes to the restart position. If the restart position itself lies past the
    // end, the search runs out and playback is marked as having nothing to play.
    if (position >= mod->order_count) {
      position = mod->restart_position & 0xFF;
    } else if (orders[position] == ORDER_SKIP) {
      position = (position + 1) & 0xFF;
    } else {
      return;
    }
  }
  player.nothing_to_play = true;
}

void set_row(std::uint16_t row) {
  row &= 0xFF;
  const PatternView pat = current_pattern();
  // A row beyond the pattern falls back to the top: a break to row 70 in a 64-row pattern starts
  // at row 0.
  if (row >= pat.rows) row = 0;
  player.row = row;
  std::uint16_t pos = 0;
  // Packed rows differ in length, so the start of a row is found by counting end markers from the
  // pattern's beginning; row 3 begins after the third zero byte. The pattern is that of the
  // current order, so set_order has to come first when both change.
  for (std::uint16_t skipped = 0; skipped < row && pos < pat.length;) {
    const std::uint8_t flags = pat.data[pos];
    if (flags == 0) {
      ++pos;
      ++skipped;
    } else {
      pos =
          static_cast<std::uint16_t>(std::min<std::uint32_t>(pos + event_size(flags), pat.length));
    }
  }
  player.read_position = pos;
}

void player_init() {
  // Small fixed blocks: the allocation either succeeds or ends the program.
  (void)sound::mem_alloc(FILE_CHANNELS * sizeof(ChannelState), player.channel_block);
  (void)sound::mem_alloc(FILE_CHANNELS * sizeof(RowEvent), player.row_buffer);
  player.module = NIL_PTR;
  player.order_position = player.row = player.read_position = player.pattern_delay = 0;
  player.sync_value = -1;
  player.speed = DEFAULT_SPEED;
  player.tempo = DEFAULT_TEMPO;
  (void)sound::sound_device->ops.set_update_rate(DEFAULT_TEMPO * UPDATE_RATE_PER_BPM);
  if (exit_proc != player_exit_hook) {  // a second init must not chain the hook to itself
    // The earlier exit procedure is kept so that player_exit_hook can put it back.
    previous_exit_proc = exit_proc;
    exit_proc = player_exit_hook;
  }
}

void player_start(FarPtr module) {
  // Clears effect memories, slide targets and loop counts of the previous song for the whole set
  // of 32 channel slots, not just those the new module uses.
  std::memset(machine().host_ptr(player.channel_block), 0, FILE_CHANNELS * sizeof(ChannelState));
  (void)sound::sound_device->ops.get_output_mode(player.output_mode);
  Module* mod = record<Module>(module);
  const bool stereo =
      (mod->flags & MF_STEREO) != 0 && (player.output_mode & sound::MODE_STEREO) != 0;

  // Must be set before select_channel and set_order below, which read the module through the
  // player state.
  player.module = module;
  player.order_position = player.row = player.read_position = player.pattern_delay = 0;
  player.loop_order = 0;
  player.jump_request = player.break_request = player.loop_request = 0;
  player.sync_value = -1;
  player.master_volume = mod->global_volume;

  // The defaults are written back into the module record, so a later start of the same module
  // finds usable values there.
  if (mod->initial_speed == 0) mod->initial_speed = DEFAULT_SPEED;
  if (mod->initial_tempo < MIN_TEMPO) mod->initial_tempo = DEFAULT_TEMPO;
  set_speed(mod->initial_speed);
  set_tempo(mod->initial_tempo);
  // The first call of player_tick must process row 0, so the row's last tick is where we
  // stand now.
  player.tick = static_cast<std::uint16_t>(player.speed - 1);

  const bool amiga = (mod->flags & MF_AMIGA_LIMITS) != 0;
  player.min_period = amiga ? AMIGA_MIN_PERIOD : FULL_MIN_PERIOD;
  player.max_period = amiga ? AMIGA_MAX_PERIOD : FULL_MAX_PERIOD;
  player.max_volume = MAX_VOLUME;

  for (std::uint16_t ch = 0; ch < mod->channel_count; ++ch) {
    select_channel(ch);
    ChannelState* c = player.current_channel;
    c->instrument = -1;
    c->note = NO_NOTE;
    c->volume = c->output_volume = MAX_VOLUME;
    // The module's 0..128 scale is doubled to 0..256, so its middle value 64 becomes 128, the same
    // centre a channel gets without stereo.
    c->panning = stereo ? static_cast<std::uint16_t>(
                              2 * machine().read16(mod->channel_panning.linear() + 2 * ch))
                        : 128;
    c->event = FarPtr::from_linear(player.row_buffer.linear() + ch * sizeof(RowEvent));
    apply_panning();
  }
  std::memset(machine().host_ptr(player.row_buffer), 0xFF, FILE_CHANNELS * sizeof(RowEvent));

  // Start through the skip rule so that a leading skip marker is passed over; a module whose
  // playable orders are all skip markers has nothing to play.
  player.nothing_to_play = !has_playable_order(mod);
  if (!player.nothing_to_play) set_order(0);
  player.loop_order = player.order_position;

  (void)sound::timer_set_tick_callback(player_tick);
}

void player_stop() {
  (void)sound::timer_clear_tick_callback();
}

sound::Status player_tick() {
  if (player.module.is_nil()) return 0;
  if (player.nothing_to_play) {
    send_output();
    return 0;
  }
  // At speed 6 the row is read on tick 0 and ticks 1 to 5 run the other-tick routines; the sixth
  // increment starts the next row.
  ++player.tick;
  if (player.tick < player.speed) {
    run_other_ticks();
    send_output();
    return 0;
  }
  player.tick = 0;
  if (player.pattern_delay > 0) {
    // Each unit of delay holds the row for another full round of ticks. Tick 0 of such a round
    // runs the other-tick routines too, so the row's event isn't processed again there.
    --player.pattern_delay;
    run_other_ticks();
    send_output();
    return 0;
  }
  process_row();
  // A loop wins over a jump and a jump over a plain break. With both a jump and a break, the jump
  // picks the order and the break the row within it, which is why set_row follows set_order: the
  // latter resets the row to 0.
  if (player.loop_request != 0) {
    set_row(player.loop_row_target);
  } else if (player.jump_request != 0) {
    set_order(player.jump_order);
    if (player.break_request != 0) set_row(player.break_row);
  } else if (player.break_request != 0) {
    set_order(player.order_position + 1);
    set_row(player.break_row);
  }
  // process_row has already advanced the row, so after row 63 of 64 the value 64 moves the song to
  // the next order.
  if (player.row >= current_pattern().rows) set_order(player.order_position + 1);
  send_output();
  return 0;
}

void player_forget_module(FarPtr module) {
  if (player.module == module) player.module = NIL_PTR;
}

void player_exit_hook() {
  exit_proc = previous_exit_proc;
  // The tick callback goes before the channel and row blocks are freed, because player_tick works
  // on both.
  player_stop();
  if (!player.module.is_nil()) module_free(player.module);
  (void)sound::mem_free(player.channel_block);
  (void)sound::mem_free(player.row_buffer);
  player.channel_block = player.row_buffer = NIL_PTR;
}

}  // namespace mod
