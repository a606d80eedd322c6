// The sound device operations on channels and samples, as the player sees them, and the
// constant table that puts them in slot order.
#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "platform/runtime/far_record.h"
#include "sound/memory.h"
#include "sound/mixer.h"

namespace sound::mixer {

namespace {

// Carries out the player's requests by editing two sets of records: a channel table allocated by
// open_channels and the sample slots. add_sample fills a slot and returns its handle, set_sample
// copies the slot's fields into a channel, and set_position validates the start point and marks
// the channel as playing. Calls that take a channel number check it against channel_count, so
// open_channels has to come first. Volumes, panning and positions are clamped or converted on the
// way in, and the getters read the stored values back.
constexpr std::uint16_t BAD_ARGUMENT = 1;  // a request the mixer cannot carry out
constexpr std::uint16_t MAX_AMPLIFICATION = 32767;
constexpr std::uint16_t AMPLIFICATION_UNITY = 64;
constexpr std::uint16_t AMPLIFICATION_PER_CHANNEL = 14;  // 8-bit output, more than 4 channels
constexpr std::int16_t PAN_REPORTED_SURROUND = PAN_SURROUND - PAN_MIDDLE;  // 100

bool channel_exists(std::uint16_t ch) {
  return ch < mixer_state.channel_count;
}

// Panning is kept as a signed offset from the middle, mirrored when the stereo sides are reversed.
// Surround is picked out before the clamp and never mirrored, since it is not a place between left
// and right.
std::int8_t stored_panning(std::uint16_t pan) {
  if (pan == PAN_SURROUND) return PAN_STORED_SURROUND;
  // Values beyond full right would fall outside every placement: taken as full right.
  std::int32_t offset = std::min<std::int32_t>(pan, PAN_RIGHT) - PAN_MIDDLE;
  if (mixer_state.reverse_stereo != 0) offset = -offset;
  return static_cast<std::int8_t>(offset);
}

// Copies as a byte-by-byte loop over machine addresses would, a run at a time: a run ends
// where either side crosses a memory page (a window may sit behind the next one) or the
// address space wraps. Overlapping runs keep the forward loop's result.
void copy_machine_bytes(FarPtr from, FarPtr to, std::uint16_t count) {
  Machine& m = machine();
  std::uint32_t a = from.linear() % MEMORY_SIZE;
  std::uint32_t b = to.linear() % MEMORY_SIZE;
  auto room = [](std::uint32_t linear) { return MEMORY_PAGE_SIZE - linear % MEMORY_PAGE_SIZE; };
  for (std::uint32_t left = count; left > 0;) {
    // At least 1, because room() never returns 0, so the loop always advances. The run stays
    // inside one page on both sides, which is what lets one host pointer per side serve all n
    // bytes.
    const std::uint32_t n = std::min({left, room(a), room(b)});
    const std::uint8_t* source = m.host_ptr(a);
    std::uint8_t* target = m.host_ptr(b);
    // The target starts inside the source run, so each byte written is read again later. Copying 3
    // bytes of ABC one place up gives AAA this way, where memmove would give ABC.
    if (target > source && target < source + n) {
      for (std::uint32_t i = 0; i < n; ++i) target[i] = source[i];
    } else {
      std::memmove(target, source, n);
    }
    a = (a + n) % MEMORY_SIZE;
    b = (b + n) % MEMORY_SIZE;
    left -= n;
  }
}

Status store_copy(SampleSlot& slot, FarPtr data, std::uint16_t length) {
  if (ems_present != 0) {
    FarPtr block;
    if (Status s = ems_alloc(length, block); s != 0) return s;
    // Recorded before mapping, so that if ems_map fails the slot already owns the block and
    // remove_sample can free it. The value is the EMS block record; the bytes themselves are
    // reached through the frame address that ems_map returns.
    slot.data = block;
    slot.storage = STORAGE_EMS;
    slot.owned = 1;
    FarPtr frame;
    if (Status s = ems_map(block, frame); s != 0) return s;
    copy_machine_bytes(data, frame, length);
    return 0;
  }
  FarPtr copy;
  if (Status s = mem_alloc(length, copy); s != 0) return s;
  slot.data = copy;
  slot.storage = STORAGE_CONVENTIONAL;
  slot.owned = 1;
  copy_machine_bytes(data, copy, length);
  return 0;
}

}  // namespace

Status open_channels(std::uint16_t count) {
  MixerState& mx = mixer_state;
  // Computed in 32 bits so that a large count cannot wrap to a small size and pass the limit
  // check.
  std::uint32_t bytes = std::uint32_t{count} * sizeof(MixChannel);
  if (count == 0 || bytes >= MEM_MAX_REQUEST) return BAD_ARGUMENT;
  if (mx.channel_count != 0) (void)close_channels();
  mx.mute_all = 0;
  mx.paused = 0;
  FarPtr channels;
  if (Status s = mem_alloc(static_cast<std::uint16_t>(bytes), channels); s != 0) return s;
  mx.open = 0;
  mx.channels = channels;
  // Set before the two calls below: set_amplification builds the volume tables only when channels
  // exist, and clear_channels loops up to this count.
  mx.channel_count = count;
  // With 8-bit output, 8 channels give 14 * 8 = 112; with 4 channels or fewer, or without the
  // 8-bit mode, the value is 64.
  bool amplify = (mx.mode & MODE_8BIT) != 0 && count > 4;
  (void)set_amplification(amplify ? static_cast<std::uint16_t>(AMPLIFICATION_PER_CHANNEL * count)
                                  : AMPLIFICATION_UNITY);
  (void)clear_channels();
  mx.open = 1;
  return 0;
}

Status close_channels() {
  MixerState& mx = mixer_state;
  if (mx.channel_count == 0) return 0;
  mx.open = 0;  // first: mixing leaves the channels alone from here on
  Status s = mem_free(mx.channels);
  mx.channels = NIL_PTR;
  mx.channel_count = 0;
  mixer_fill_silence();
  return s;
}

Status clear_channels() {
  for (std::uint16_t c = 0; c < mixer_state.channel_count; ++c) {
    MixChannel& ch = mixer_channel(c);
    ch = MixChannel{};
    ch.panning = stored_panning(PAN_MIDDLE);
    ch.direction = 1;
  }
  return 0;
}

Status set_mute_all(std::uint16_t mute) {
  mixer_state.mute_all = mute;
  return 0;
}

Status set_master_volume(std::uint8_t volume) {
  mixer_state.master_volume = std::min(volume, MAX_VOLUME);
  return 0;
}

Status get_master_volume(std::uint8_t& volume) {
  volume = mixer_state.master_volume;
  return 0;
}

// open_channels calls this with its own default, so a value chosen earlier is replaced; a caller's
// setting has to follow the opening.
Status set_amplification(std::uint16_t amplification) {
  mixer_state.amplification = std::min(amplification, MAX_AMPLIFICATION);
  if (mixer_state.channel_count != 0) build_volume_tables(mixer_state.amplification);
  return 0;
}

Status get_amplification(std::uint16_t& amplification) {
  amplification = mixer_state.amplification;
  return 0;
}

// The position goes first and its failure leaves the rate alone. On a channel without a sample
// set_position succeeds without starting anything, and the rate is still stored.
Status play_sound(std::uint16_t ch, std::uint32_t rate) {
  if (Status s = set_position(ch, 0); s != 0) return s;
  return set_rate(ch, rate);
}

Status stop_sound(std::uint16_t ch) {
  if (!channel_exists(ch)) return ch;
  mixer_channel(ch).playing = 0;
  return 0;
}

Status set_rate(std::uint16_t ch, std::uint32_t rate) {
  if (!channel_exists(ch)) return ch;
  mixer_channel(ch).rate = rate;
  return 0;
}

// Reports 0 for a stopped channel although the stored rate is kept.
Status get_rate(std::uint16_t ch, std::uint32_t& rate) {
  if (!channel_exists(ch)) return ch;
  const MixChannel& c = mixer_channel(ch);
  rate = c.playing != 0 ? c.rate : 0;
  return 0;
}

Status set_volume(std::uint16_t ch, std::uint8_t volume) {
  if (!channel_exists(ch)) return ch;
  mixer_channel(ch).volume = std::min(volume, MAX_VOLUME);
  return 0;
}

Status get_volume(std::uint16_t ch, std::uint8_t& volume) {
  if (!channel_exists(ch)) return ch;
  volume = mixer_channel(ch).volume;
  return 0;
}

// A handle that is out of range or names an unused slot leaves the channel as it was and still
// returns 0.
Status set_sample(std::uint16_t ch, std::uint16_t handle) {
  if (!channel_exists(ch)) return ch;
  if (handle == 0 || handle > MAX_SAMPLES) return 0;
  const SampleSlot& slot = mixer_sample_slot(static_cast<std::uint16_t>(handle - 1));
  if (slot.in_use == 0) return 0;
  MixChannel& c = mixer_channel(ch);
  c.sample = handle;
  c.volume = slot.default_volume;
  c.data = slot.data;
  c.type = slot.type;
  c.storage = slot.storage;
  c.length = slot.length;
  c.loop_start = slot.loop_start;
  c.loop_end = slot.loop_end;
  c.loop_mode = slot.loop_mode;
  // The new sample may be shorter or loop elsewhere, so the current position is checked again
  // against its limits. Only the whole part is passed on: 0x00051234 becomes 5 and is stored as
  // 0x00050000.
  if (c.playing != 0) return set_position(ch, static_cast<std::uint16_t>(c.position >> 16));
  return 0;
}

Status get_sample(std::uint16_t ch, std::uint16_t& handle) {
  if (!channel_exists(ch)) return ch;
  handle = mixer_channel(ch).sample;
  return 0;
}

Status set_position(std::uint16_t ch, std::uint16_t position) {
  if (!channel_exists(ch)) return ch;
  MixChannel& c = mixer_channel(ch);
  if (c.sample == 0 || c.type == SAMPLE_EMPTY) return 0;
  c.direction = 1;
  if ((c.loop_mode & LOOP_ON) == 0) {
    // Without a loop, a start at or past the end stops the channel rather than being clamped.
    if (position >= c.length) {
      c.playing = 0;
      return 0;
    }
  } else if (position >= c.loop_end) {
    // With a loop from 100 to 200, a request for 250 starts at 200 running backwards if the loop
    // is bidirectional, otherwise at 100 running forwards. The excess of 50 is not carried into
    // the loop.
    if ((c.loop_mode & LOOP_BIDI) != 0) {
      position = c.loop_end;
      c.direction = -1;
    } else {
      position = c.loop_start;
    }
  }
  // The position is 16.16 fixed point, with the sample index in the high word and a zero fraction.
  c.position = std::uint32_t{position} << 16;
  c.playing = 1;
  return 0;
}

Status get_position(std::uint16_t ch, std::uint16_t& position) {
  if (!channel_exists(ch)) return ch;
  position = static_cast<std::uint16_t>(mixer_channel(ch).position >> 16);
  return 0;
}

Status set_panning(std::uint16_t ch, std::uint16_t pan) {
  if (!channel_exists(ch)) return ch;
  mixer_channel(ch).panning = stored_panning(pan);
  return 0;
}

// Returns the offset from the middle, not the scale set_panning takes, with the mirroring undone.
Status get_panning(std::uint16_t ch, std::int16_t& pan) {
  if (!channel_exists(ch)) return ch;
  std::int8_t stored = mixer_channel(ch).panning;
  if (stored == PAN_STORED_SURROUND)
    pan = PAN_REPORTED_SURROUND;
  else
    pan = static_cast<std::int16_t>(mixer_state.reverse_stereo != 0 ? -stored : stored);
  return 0;
}

Status set_channel_mute(std::uint16_t ch, std::uint8_t mute) {
  if (!channel_exists(ch)) return ch;
  mixer_channel(ch).muted = mute;
  return 0;
}

Status get_channel_status(std::uint16_t ch, std::uint16_t& status) {
  if (!channel_exists(ch)) return ch;
  const MixChannel& c = mixer_channel(ch);
  status = (c.playing != 0 && c.muted != 1) ? 1 : 0;
  return 0;
}

Status add_sample(FarPtr data, std::uint8_t type, std::uint16_t length, std::uint16_t loop_start,
                  std::uint16_t loop_end, std::uint8_t volume, std::uint8_t loop_mode,
                  std::uint16_t copy, std::uint16_t& handle, FarPtr& address) {
  std::uint16_t index = 0;
  while (index < MAX_SAMPLES && mixer_sample_slot(index).in_use != 0) ++index;
  if (index == MAX_SAMPLES) {
    handle = 0;
    address = NIL_PTR;
    return BAD_ARGUMENT;
  }
  SampleSlot& slot = mixer_sample_slot(index);
  // An empty sample still occupies a slot and gets a handle, but has no storage and a nil address.
  bool empty = type == SAMPLE_EMPTY || length == 0;
  slot = SampleSlot{NIL_PTR,
                    empty ? SAMPLE_EMPTY : type,
                    STORAGE_NONE,
                    length,
                    loop_start,
                    loop_end,
                    volume,
                    loop_mode,
                    1,
                    0};
  // Handles are the slot index plus 1, which keeps 0 free to mean no sample. It is set before the
  // copy, so the caller can remove the slot even when storing fails.
  handle = static_cast<std::uint16_t>(index + 1);
  Status status = 0;
  if (!empty) {
    if (copy != 0) {
      status = store_copy(slot, data, length);
    } else {
      // The caller's memory is used in place with owned left at 0, so it must outlive the sample
      // and remove_sample will not free it.
      slot.data = data;
      slot.storage = STORAGE_CONVENTIONAL;
    }
  }
  address = slot.data;
  return status;
}

Status remove_sample(std::uint16_t handle) {
  if (handle == 0 || handle > MAX_SAMPLES) return 0;
  SampleSlot& slot = mixer_sample_slot(static_cast<std::uint16_t>(handle - 1));
  if (slot.in_use == 0) return 0;
  if (slot.owned != 0) {
    // The storage kind picks the allocator, because data is a block record for EMS and a plain
    // memory address otherwise. If freeing fails, the slot stays in use and its handle remains
    // valid.
    Status s = slot.storage == STORAGE_EMS ? ems_free(slot.data) : mem_free(slot.data);
    if (s != 0) return s;
  }
  slot = SampleSlot{};
  return 0;
}

// Entries are matched by position. set_sample and set_position share a signature, as do play_sound
// and set_rate, so swapping such a pair would still compile and call the wrong operation.
const SoundDeviceOps MIXER_OPERATIONS{
    get_mix_rate,      get_output_mode, open_channels,      close_channels,    clear_channels,
    set_mute_all,      pause_output,    set_master_volume,  get_master_volume, set_amplification,
    get_amplification, play_sound,      stop_sound,         set_rate,          get_rate,
    set_volume,        get_volume,      set_sample,         get_sample,        set_position,
    get_position,      set_panning,     get_panning,        set_channel_mute,  add_sample,
    remove_sample,     set_update_rate, get_channel_status,
};

}  // namespace sound::mixer
