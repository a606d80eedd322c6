// The software mixer: it implements every operation of the sound device, keeps the sample
// table and the channel states, and fills the card's circular output buffer just behind the
// play position, in pieces that end on player-tick boundaries so the player is paced by the
// output itself.
#pragma once

#include <array>
#include <cstdint>

#include "platform/far_ptr.h"
#include "platform/runtime/far_record.h"
#include "sound/sound_device.h"

namespace sound::mixer {

constexpr std::uint8_t SAMPLE_EMPTY = 0;
constexpr std::uint8_t SAMPLE_UNSIGNED_8BIT = 1;  // 80h is silence; the only type mixed
constexpr std::uint8_t STORAGE_NONE = 0;
constexpr std::uint8_t STORAGE_CONVENTIONAL = 1;
constexpr std::uint8_t STORAGE_EMS = 2;
constexpr std::int8_t PAN_STORED_SURROUND = static_cast<std::int8_t>(PAN_SURROUND);  // A4h
constexpr std::uint8_t MAX_VOLUME = 64;

constexpr std::uint16_t VOLUME_ROWS = 33;  // row = (effective volume + 1) / 2
constexpr std::uint16_t VOLUME_TABLE_BYTES = VOLUME_ROWS * 256 * 2;
constexpr std::uint16_t OUTPUT_TABLE_ENTRIES = 4096;  // 8-bit output: accumulator + 2048
constexpr std::int16_t OUTPUT_TABLE_BIAS = 2048;
constexpr std::uint16_t TABLE_BLOCK_BASE = VOLUME_TABLE_BYTES + 16;  // + 16: alignment room
constexpr std::uint16_t MAX_MIX_BUFFER = 4096;
constexpr std::uint16_t PLAY_MARGIN = 16;            // bytes left unmixed behind the play position
constexpr std::uint16_t INITIAL_UPDATE_RATE = 5000;  // tempo 125: 50 ticks a second

struct SampleSlot {
  FarPtr data;  // conventional address, or the EmsBlock record for EMS storage
  std::uint8_t type;
  std::uint8_t storage;
  std::uint16_t length;
  std::uint16_t loop_start;
  std::uint16_t loop_end;  // exclusive
  std::uint8_t default_volume;
  std::uint8_t loop_mode;
  std::uint8_t in_use;
  std::uint8_t owned;
};
static_assert(sizeof(SampleSlot) == 16, "256 slots fill one 4096-byte block");

struct MixChannel {
  std::uint32_t position;  // 16.16 fixed point: integer part above, fraction below
  std::uint32_t rate;
  std::uint16_t sample;  // 0 none, else 1..256
  FarPtr data;
  std::uint8_t type;
  std::uint8_t storage;
  std::uint16_t length;
  std::uint16_t loop_start;
  std::uint16_t loop_end;
  std::uint8_t loop_mode;
  std::int8_t panning;  // -64..+64, or A4h for surround
  std::uint8_t volume;
  std::uint8_t muted;
  std::uint8_t playing;
  std::int16_t direction;  // +1 forward, -1 backward
};

struct MixerState {
  std::uint16_t output_rate;
  std::uint16_t mode;
  FarPtr output;
  std::uint16_t output_length;
  std::uint16_t write_position;
  std::uint16_t play_position;
  FarPtr table_block;
  FarPtr volume_table;  // 33 rows x 256 signed 16-bit entries
  FarPtr mix_buffer;    // 16-bit accumulators, left/right interleaved in stereo
  FarPtr output_table;  // 8-bit output only
  std::uint16_t mix_buffer_size;
  std::uint16_t mix_frame_bytes;
  std::uint16_t output_frame_bytes;
  FarPtr channels;
  std::uint16_t channel_count;
  std::uint16_t open;
  std::uint8_t master_volume;
  std::uint16_t mute_all;
  std::uint16_t paused;
  std::uint16_t amplification;
  std::uint16_t reverse_stereo;  // the driver's setting, read by set_panning/get_panning
  FarPtr sample_table;
  // Output bytes per player tick; 32 bits, since a slow tick of 16-bit stereo can pass 64 KiB.
  std::uint32_t tick_length;
  std::uint32_t tick_bytes_left;
  std::uint16_t last_start;
  std::uint16_t last_length;
};

extern MixerState mixer_state;

// The volume table's rows in closed form, where the table allows one: for every row r and
// sample byte s, with d = s - 128,
//   entry = sign(d) * (((|d| << shift) * multiplier[r]) >> 16)   (16-bit lanes, high half)
// which vector loops can compute per frame instead of looking the entry up. Set by
// build_volume_tables, and only after checking every entry against the table it built.
struct VolumeRowForms {
  bool valid = false;
  std::uint8_t shift = 0;
  std::array<std::uint16_t, VOLUME_ROWS> multiplier{};
};
extern VolumeRowForms volume_row_forms;
// The closed form's value for one entry, as the vector loops compute it.
std::int16_t volume_row_form_entry(const VolumeRowForms& forms, std::uint32_t row,
                                   std::uint8_t sample);
extern const SoundDeviceOps MIXER_OPERATIONS;

// Driver side.
[[nodiscard]] Status mixer_init(std::uint16_t output_rate, std::uint16_t mode, FarPtr output,
                                std::uint16_t length);
[[nodiscard]] Status mixer_free();
[[nodiscard]] Status mixer_set_reverse_stereo(std::uint16_t on);
[[nodiscard]] Status mixer_set_play_position(std::uint16_t position);
[[nodiscard]] Status mixer_poll(std::uint16_t& tick);
[[nodiscard]] Status mixer_get_levels(std::uint16_t& left, std::uint16_t& right);
void build_volume_tables(std::uint16_t amplification);
void mixer_fill_silence();  // the whole output buffer

// The sound device operations, slot order.
[[nodiscard]] Status get_mix_rate(std::uint16_t& rate);
[[nodiscard]] Status get_output_mode(std::uint16_t& mode);
[[nodiscard]] Status open_channels(std::uint16_t count);
[[nodiscard]] Status close_channels();
[[nodiscard]] Status clear_channels();
[[nodiscard]] Status set_mute_all(std::uint16_t mute);
[[nodiscard]] Status pause_output(std::uint16_t pause);
[[nodiscard]] Status set_master_volume(std::uint8_t volume);
[[nodiscard]] Status get_master_volume(std::uint8_t& volume);
[[nodiscard]] Status set_amplification(std::uint16_t amplification);
[[nodiscard]] Status get_amplification(std::uint16_t& amplification);
[[nodiscard]] Status play_sound(std::uint16_t ch, std::uint32_t rate);
[[nodiscard]] Status stop_sound(std::uint16_t ch);
[[nodiscard]] Status set_rate(std::uint16_t ch, std::uint32_t rate);
[[nodiscard]] Status get_rate(std::uint16_t ch, std::uint32_t& rate);
[[nodiscard]] Status set_volume(std::uint16_t ch, std::uint8_t volume);
[[nodiscard]] Status get_volume(std::uint16_t ch, std::uint8_t& volume);
[[nodiscard]] Status set_sample(std::uint16_t ch, std::uint16_t handle);
[[nodiscard]] Status get_sample(std::uint16_t ch, std::uint16_t& handle);
[[nodiscard]] Status set_position(std::uint16_t ch, std::uint16_t position);
[[nodiscard]] Status get_position(std::uint16_t ch, std::uint16_t& position);
[[nodiscard]] Status set_panning(std::uint16_t ch, std::uint16_t pan);
[[nodiscard]] Status get_panning(std::uint16_t ch, std::int16_t& pan);
[[nodiscard]] Status set_channel_mute(std::uint16_t ch, std::uint8_t mute);
[[nodiscard]] Status add_sample(FarPtr data, std::uint8_t type, std::uint16_t length,
                                std::uint16_t loop_start, std::uint16_t loop_end,
                                std::uint8_t volume, std::uint8_t loop_mode, std::uint16_t copy,
                                std::uint16_t& handle, FarPtr& address);
[[nodiscard]] Status remove_sample(std::uint16_t handle);
[[nodiscard]] Status set_update_rate(std::uint16_t rate);
[[nodiscard]] Status get_channel_status(std::uint16_t ch, std::uint16_t& status);

// Records of the running mixer, by index; inline, as every channel's mix reads both.
inline MixChannel& mixer_channel(std::uint16_t ch) {
  FarPtr base = mixer_state.channels;
  return far_record<MixChannel>(
      FarPtr{static_cast<std::uint16_t>(base.offset + ch * sizeof(MixChannel)), base.segment});
}
inline SampleSlot& mixer_sample_slot(std::uint16_t index) {  // 0..255
  FarPtr base = mixer_state.sample_table;
  return far_record<SampleSlot>(
      FarPtr{static_cast<std::uint16_t>(base.offset + index * sizeof(SampleSlot)), base.segment});
}

}  // namespace sound::mixer
