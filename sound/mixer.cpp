// The mixer's tables, pacing and output conversion. The driver hands over the card's play
// position at every timer event; mixer_poll fills from its own write position up to a margin
// behind it, cut at player-tick boundaries, and reports each completed tick.
#include "sound/mixer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/machine.h"
#include "sound/memory.h"
#include "sound/mix_channel.h"
#include "sound/stereo_pairs.h"

namespace sound::mixer {

MixerState mixer_state{};
VolumeRowForms volume_row_forms{};

namespace {

constexpr std::uint16_t SAMPLE_TABLE_BYTES = MAX_SAMPLES * sizeof(SampleSlot);
constexpr std::uint8_t SILENCE_8BIT = 0x80;

bool output_8bit() {
  return (mixer_state.mode & MODE_8BIT) != 0;
}
bool output_stereo() {
  return (mixer_state.mode & MODE_STEREO) != 0;
}

template <class T>
T* host(FarPtr p) {
  return reinterpret_cast<T*>(machine().host_ptr(p));
}

// Writes `bytes` bytes produced by `produce(destination, first byte, count)` at the write position,
// split where the circular buffer wraps.
template <class Produce>
void write_circular(std::uint32_t bytes, Produce produce) {
  MixerState& mx = mixer_state;
  std::uint8_t* out = host<std::uint8_t>(mx.output);
  std::uint32_t done = 0;
  while (done < bytes) {
    // The run ends at the buffer's end at the latest: with 100 bytes to write at position 8150 of
    // 8192, the first run is 42 bytes and the second puts 58 at position 0.
    std::uint32_t run = std::min<std::uint32_t>(bytes - done, mx.output_length - mx.write_position);
    produce(out + mx.write_position, done, run);
    done += run;
    mx.write_position = static_cast<std::uint16_t>(mx.write_position + run);
    if (mx.write_position >= mx.output_length) mx.write_position = 0;
  }
}

// Turns `frames` mixed frames into output bytes at the write position.
void convert_output(std::uint16_t frames) {
  const MixerState& mx = mixer_state;
  const std::int16_t* mix = host<std::int16_t>(mx.mix_buffer);
  std::uint32_t bytes = std::uint32_t{frames} * mx.output_frame_bytes;
  if (output_8bit()) {
    // Accumulators are signed, so the pointer is moved to the entry for zero and negative values
    // index backwards from it.
    const std::uint8_t* table = host<std::uint8_t>(mx.output_table) + OUTPUT_TABLE_BIAS;
    write_circular(bytes, [&](std::uint8_t* to, std::uint32_t from, std::uint32_t count) {
      for (std::uint32_t i = 0; i < count; ++i) to[i] = table[mix[from + i]];
    });
  } else {
    const std::uint8_t* mix_bytes = reinterpret_cast<const std::uint8_t*>(mix);
    write_circular(bytes, [&](std::uint8_t* to, std::uint32_t from, std::uint32_t count) {
      std::memcpy(to, mix_bytes + from, count);
    });
  }
}

// Mixes n output bytes (a whole number of frames) at the write position.
Status mix_output(std::uint16_t n) {
  // Works in pieces no longer than the mix buffer holds, converting each before the next
  // overwrites it.
  MixerState& mx = mixer_state;
  std::uint16_t max_frames = static_cast<std::uint16_t>(mx.mix_buffer_size / mx.mix_frame_bytes);
  while (n > 0) {
    std::uint16_t frames =
        std::min<std::uint16_t>(static_cast<std::uint16_t>(n / mx.output_frame_bytes), max_frames);
    if (frames == 0) break;
    // With the channels not open, silence is still mixed and written, so the write position and
    // tick count keep moving.
    std::uint16_t count = mx.open == 1 ? mx.channel_count : 0;
    if (count == 0) {
      std::memset(host<std::uint8_t>(mx.mix_buffer), 0, std::size_t{frames} * mx.mix_frame_bytes);
    } else {
      // Channel 0 must come first: it stores and zero-fills the piece, which is why the buffer
      // isn't cleared here, and the later channels add to it.
      for (std::uint16_t c = 0; c < count; ++c)
        if (Status s = mix_channel(c, frames); s != 0) return s;
    }
    convert_output(frames);
    n = static_cast<std::uint16_t>(n - frames * mx.output_frame_bytes);
  }
  return 0;
}

// Every entry the table builds is trunc(d * P(r) / D) with d = s - 128: 16-bit output takes
// (d * 256) * r / 32 = d * 8r exactly, then the truncating division by the channel count,
// and at amplification 64 the scaling is the identity; 8-bit output takes trunc(d * 16r / 32)
// = trunc(d * r / 2) before the division by the channel count, which is trunc(d * r / 2N).
// For |d| <= 128 and 2 <= D <= 512, floor(|d| * P / D) = floor(|d| * M / 2^j) with 2^j the
// least power of two above 128 (D - 1) and M = ceil(P * 2^j / D), which stays below 2^16.
VolumeRowForms volume_row_forms_for(std::int32_t channels, std::uint16_t amplification) {
  VolumeRowForms forms;
  const bool eight_bit = output_8bit();
  constexpr std::uint16_t AMPLIFICATION_UNITY = 64;  // 16-bit output scales by a / 64
  if (!eight_bit && amplification != AMPLIFICATION_UNITY) return forms;
  const std::uint32_t divisor = static_cast<std::uint32_t>(eight_bit ? 2 * channels : channels);
  constexpr std::uint32_t MAX_DIVISOR = 512;
  if (divisor < 2 || divisor > MAX_DIVISOR) return forms;
  const std::uint32_t j = static_cast<std::uint32_t>(std::bit_width(128 * (divisor - 1)));
  forms.shift = static_cast<std::uint8_t>(16 - j);
  for (std::uint32_t r = 0; r < VOLUME_ROWS; ++r) {
    const std::uint32_t factor = eight_bit ? r : 8 * r;
    const std::uint32_t m = ((factor << j) + divisor - 1) / divisor;
    if (m > 0xFFFF) return forms;
    forms.multiplier[r] = static_cast<std::uint16_t>(m);
  }
  forms.valid = true;
  return forms;
}

void build_output_table(std::uint16_t amplification) {
  std::uint8_t* table = host<std::uint8_t>(mixer_state.output_table);
  // One entry more than the accumulator range needs: a surround channel's negated minimum
  // reaches +2048. It fits the table block's alignment room.
  for (std::int32_t i = 0; i <= OUTPUT_TABLE_ENTRIES; ++i) {
    // With amplification 64, accumulator 1000 gives 64000 >> 10 = 62, stored as 190; accumulator
    // 2048 gives 256, which the clamp holds at 255.
    std::int32_t o = (((i - OUTPUT_TABLE_BIAS) * std::int32_t{amplification}) >> 10) + 128;
    table[i] = static_cast<std::uint8_t>(std::clamp(o, 0, 255));
  }
}

}  // namespace

std::int16_t volume_row_form_entry(const VolumeRowForms& forms, std::uint32_t row,
                                   std::uint8_t sample) {
  const std::int32_t d = std::int32_t{sample} - 128;
  const std::uint32_t x = static_cast<std::uint32_t>(d < 0 ? -d : d) << forms.shift;
  const std::uint32_t q = (x * forms.multiplier[row]) >> 16;
  // As a 16-bit lane negates it: 8000h stays 8000h.
  return static_cast<std::int16_t>(d < 0 ? 0u - q : q);
}

void mixer_fill_silence() {
  const MixerState& mx = mixer_state;
  std::memset(host<std::uint8_t>(mx.output), output_8bit() ? SILENCE_8BIT : 0, mx.output_length);
}

Status mixer_init(std::uint16_t output_rate, std::uint16_t mode, FarPtr output,
                  std::uint16_t length) {
  MixerState& mx = mixer_state;
  mx = MixerState{};
  volume_row_forms = VolumeRowForms{};
  forget_stereo_pairs();
  mx.output_rate = output_rate;
  mx.mode = mode;
  mx.output = output;
  mx.output_length = length;
  mx.mix_frame_bytes = 2;
  mx.output_frame_bytes = 1;
  if (!output_8bit()) mx.output_frame_bytes *= 2;
  if (output_stereo()) {
    mx.mix_frame_bytes *= 2;
    mx.output_frame_bytes *= 2;
  }
  std::uint32_t mix_size = output_8bit() ? std::uint32_t{length} * 2 : length;
  mx.mix_buffer_size =
      static_cast<std::uint16_t>(std::min<std::uint32_t>(mix_size, MAX_MIX_BUFFER));
  std::uint32_t block_size = std::uint32_t{TABLE_BLOCK_BASE} + mx.mix_buffer_size +
                             (output_8bit() ? OUTPUT_TABLE_ENTRIES : 0);
  if (Status s = mem_alloc(static_cast<std::uint16_t>(block_size), mx.table_block); s != 0)
    return s;
  std::uint16_t aligned = static_cast<std::uint16_t>((mx.table_block.offset + 15) & ~15u);
  mx.volume_table = FarPtr{aligned, mx.table_block.segment};
  mx.mix_buffer =
      FarPtr{static_cast<std::uint16_t>(aligned + VOLUME_TABLE_BYTES), mx.table_block.segment};
  if (output_8bit()) {
    mx.output_table = FarPtr{static_cast<std::uint16_t>(mx.mix_buffer.offset + mx.mix_buffer_size),
                             mx.table_block.segment};
    // Until the first open_channels builds the real tables, zero accumulators give 80h.
    build_output_table(MAX_VOLUME);
  }
  mx.master_volume = MAX_VOLUME;
  mx.write_position = 0;
  (void)set_update_rate(INITIAL_UPDATE_RATE);
  if (Status s = mem_alloc(SAMPLE_TABLE_BYTES, mx.sample_table); s != 0) return s;
  std::memset(host<std::uint8_t>(mx.sample_table), 0, SAMPLE_TABLE_BYTES);
  mixer_fill_silence();
  return 0;
}

Status mixer_free() {
  MixerState& mx = mixer_state;
  Status result = 0;
  if (!mx.table_block.is_nil()) result = mem_free(mx.table_block);
  mx.table_block = mx.volume_table = mx.mix_buffer = mx.output_table = NIL_PTR;
  volume_row_forms = VolumeRowForms{};
  if (!mx.sample_table.is_nil()) {
    Status s = mem_free(mx.sample_table);
    if (result == 0) result = s;
  }
  mx.sample_table = NIL_PTR;
  return result;
}

Status mixer_set_reverse_stereo(std::uint16_t on) {
  mixer_state.reverse_stereo = on;
  return 0;
}

// A byte offset into the output buffer, in the same terms as write_position; mixer_poll measures
// its room from the latest value.
Status mixer_set_play_position(std::uint16_t position) {
  mixer_state.play_position = position;
  return 0;
}

void build_volume_tables(std::uint16_t amplification) {
  const MixerState& mx = mixer_state;
  forget_stereo_pairs();
  std::int32_t channels = std::max<std::int32_t>(mx.channel_count, 1);
  std::int16_t* table = host<std::int16_t>(mx.volume_table);
  for (std::int32_t row = 0; row < VOLUME_ROWS; ++row) {
    for (std::int32_t s = 0; s < 256; ++s) {
      std::int32_t v = (s - 128) * 256;
      if (output_8bit()) v >>= 4;
      v = v * row / 32;
      v /= channels;
      if (!output_8bit()) v = (v * std::int32_t{amplification}) >> 6;
      table[row * 256 + s] = static_cast<std::int16_t>(v);
    }
  }
  // The closed form is used only where it gives every entry of this table.
  VolumeRowForms forms = volume_row_forms_for(channels, amplification);
  for (std::int32_t row = 0; forms.valid && row < VOLUME_ROWS; ++row)
    for (std::int32_t s = 0; s < 256; ++s)
      if (volume_row_form_entry(forms, static_cast<std::uint32_t>(row),
                                static_cast<std::uint8_t>(s)) != table[row * 256 + s])
        forms.valid = false;
  volume_row_forms = forms;
  if (output_8bit()) build_output_table(amplification);
}

Status set_update_rate(std::uint16_t rate) {
  MixerState& mx = mixer_state;
  // A zero rate or a tick of 65 536 frames or more cannot be counted: refused, nothing changes.
  if (rate == 0) return 1;
  // The rate is in hundredths of a tick per second: 22050 Hz at rate 5000 gives 441 frames,
  // rounded up to 442, or 1768 bytes in 16-bit stereo.
  std::uint32_t frames = 100u * mx.output_rate / rate;
  if (frames > 0xFFFF) return 1;
  frames = (frames + 1) & ~1u;
  std::uint32_t bytes = frames;
  if (!output_8bit()) bytes *= 2;
  if (output_stereo()) bytes *= 2;
  mx.tick_length = bytes;
  // The tick in progress starts over at the new length.
  mx.tick_bytes_left = bytes;
  return 0;
}

Status mixer_poll(std::uint16_t& tick) {
  MixerState& mx = mixer_state;
  tick = 0;
  if (mx.paused != 0) return 0;
  std::int32_t write = mx.write_position;
  std::int32_t play = mx.play_position;
  // Equal positions count as a whole buffer of room. With length 8192, write 6000 and play 1000,
  // the room is 2192 + 1000 = 3192 bytes.
  std::int32_t room = write < play ? play - write : mx.output_length - write + play;
  room -= PLAY_MARGIN;
  // The margin is already taken off, so filling waits until the raw room is at least twice the
  // margin.
  if (room < PLAY_MARGIN) return 0;
  // Stopping at the tick's end means a call completes at most one tick, and what the caller
  // changes on that report takes effect exactly at the boundary.
  std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(room), mx.tick_bytes_left);
  n &= output_8bit() ? ~1u : ~3u;
  if (n > 0) {
    mx.last_start = mx.write_position;
    mx.last_length = static_cast<std::uint16_t>(n);
    // A failure returns before the tick count is reduced.
    if (Status s = mix_output(static_cast<std::uint16_t>(n)); s != 0) return s;
  }
  mx.tick_bytes_left -= n;
  if (mx.tick_bytes_left == 0) {
    mx.tick_bytes_left = mx.tick_length;
    tick = 1;
  }
  return 0;
}

// Measures the peak-to-peak swing of the stretch most recently filled by mixer_poll, read back
// from the output buffer. With nothing filled, both levels are 0.
Status mixer_get_levels(std::uint16_t& left, std::uint16_t& right) {
  const MixerState& mx = mixer_state;
  const std::uint8_t* out = host<std::uint8_t>(mx.output);
  bool stereo = output_stereo();
  std::uint32_t sample_bytes = output_8bit() ? 1 : 2;
  std::uint32_t frame = mx.output_frame_bytes;
  std::array<std::int32_t, 2> low{}, high{};
  bool any = false;
  for (std::uint32_t at = 0; at + frame <= mx.last_length; at += frame) {
    for (std::uint32_t side = 0; side < (stereo ? 2u : 1u); ++side) {
      std::uint32_t i = (mx.last_start + at + side * sample_bytes) % mx.output_length;
      std::int32_t v = out[i];
      if (!output_8bit())
        v = static_cast<std::int16_t>(out[i] | (out[(i + 1) % mx.output_length] << 8));
      if (!any || v < low[side]) low[side] = v;
      if (!any || v > high[side]) high[side] = v;
    }
    any = true;
  }
  if (!stereo) {
    low[1] = low[0];
    high[1] = high[0];
  }
  // Brings both formats to the same 0 to 63 scale: 255 / 4 and 65535 / 1024 both give 63.
  std::int32_t divisor = output_8bit() ? 4 : 1024;
  left = static_cast<std::uint16_t>((high[0] - low[0]) / divisor);
  right = static_cast<std::uint16_t>((high[1] - low[1]) / divisor);
  return 0;
}

Status get_mix_rate(std::uint16_t& rate) {
  rate = mixer_state.output_rate;
  return 0;
}

Status get_output_mode(std::uint16_t& mode) {
  mode = mixer_state.mode;
  return 0;
}

Status pause_output(std::uint16_t pause) {
  mixer_state.paused = pause;
  // Runs on resuming as well as on pausing, so old sound isn't replayed; the write position and
  // tick count stay as they were.
  mixer_fill_silence();
  return 0;
}

}  // namespace sound::mixer
