// The offline output; see offline_output.h.
#include "sound/offline_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/chips/pit.h"
#include "platform/machine.h"
#include "sound/memory.h"
#include "sound/mixer.h"

namespace sound {

namespace {
constexpr std::uint64_t PIT_COUNTS_PER_EVENT = 11931;  // 100 timer events a second
constexpr std::uint16_t BUFFER_FRACTION = 25;          // a 25th of a second of frames

// Gives 1 byte for 8-bit mono, 2 for 8-bit stereo or 16-bit mono, and 4 for 16-bit stereo.
std::uint16_t frame_bytes_of(std::uint16_t mode) {
  std::uint16_t bytes = (mode & MODE_16BIT) != 0 ? 2 : 1;
  return (mode & MODE_STEREO) != 0 ? static_cast<std::uint16_t>(bytes * 2) : bytes;
}
}  // namespace

OfflineOutput::OfflineOutput(std::uint16_t rate, std::uint16_t mode, std::uint16_t buffer_bytes)
    : rate_(rate), mode_(mode), frame_bytes_(frame_bytes_of(mode)) {
  std::uint32_t length = buffer_bytes;
  if (length == 0) {
    // The rounding adds between 1 and 16 bytes: 44100 Hz in 16-bit stereo gives 1764 frames or
    // 7056 bytes, already a multiple of 16, and still grows to 7072.
    length = static_cast<std::uint32_t>(std::lround(rate / double{BUFFER_FRACTION})) * frame_bytes_;
    length = (length + 16) & ~15u;
  }
  // A caller's size is rounded down to a multiple of 16, so 1000 becomes 992; the cap keeps the
  // length within 16 bits.
  length_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(length, 0xFFF0) & ~15u);
  (void)mem_alloc(length_, buffer_);
  (void)mixer::mixer_init(rate_, mode_, buffer_, length_);
  (void)ems_detect(ems_present);
  sound_device_record.port = 0;
  sound_device_record.irq = 0;
  sound_device_record.dma = 0;
  sound_device_record.name = "Offline output";
  sound_device = &sound_device_record;
  latency_left_ = length_;
  played_.reserve(std::size_t{length_} * 2 + 4096);
}

OfflineOutput::~OfflineOutput() {
  // The buffer goes last, since the mixer holds its address until mixer_free.
  sound_device = nullptr;
  (void)mixer::mixer_free();
  if (ems_present != 0) (void)ems_free_all();
  ems_present = 0;
  (void)mem_free(buffer_);
}

// Copies the ring in runs that stop at its end: with 7072 bytes and play_ at 7000, 200 bytes go
// out as 72 and then 128. Bytes still covered by latency_left_ move play_ on but are not
// collected.
void OfflineOutput::card_plays(std::uint32_t bytes) {
  const std::uint8_t* buffer = machine().host_ptr(buffer_);
  while (bytes > 0) {
    std::uint32_t run = std::min<std::uint32_t>(bytes, length_ - play_);
    std::uint32_t skip = std::min(run, latency_left_);
    latency_left_ -= skip;
    sink_->insert(sink_->end(), buffer + play_ + skip, buffer + play_ + run);
    play_ = static_cast<std::uint16_t>((play_ + run) % length_);
    bytes -= run;
  }
}

void OfflineOutput::timer_event() {
  ++events_;
  // Computed from the running event total, so the fractions lost in the division never add up: at
  // 44100 Hz the first event plays 440 frames and the second 441.
  std::uint64_t until = events_ * PIT_COUNTS_PER_EVENT * rate_ / PIT_HZ;
  // The card must take its bytes before the mixer runs, because mixing overwrites the part just
  // played.
  card_plays(static_cast<std::uint32_t>(until - frames_played_) * frame_bytes_);
  frames_played_ = until;
  if (error_ != 0) return;
  (void)mixer::mixer_set_play_position(play_);
  if (ems_present != 0) {
    error_ = ems_save_map();
    (void)ems_cache_on();
  }
  // Starts at 1 only to enter the loop. Each completed tick runs the callback before the next
  // piece is mixed, so the player's changes take effect from the tick boundary.
  for (std::uint16_t tick = 1; error_ == 0 && tick == 1;) {
    error_ = mixer::mixer_poll(tick);
    if (error_ == 0 && tick == 1) {
      ++ticks_;
      if (tick_) error_ = tick_();
    }
  }
  if (ems_present != 0) {
    (void)ems_cache_off();
    (void)ems_restore_map();
  }
}

std::span<const std::uint8_t> OfflineOutput::render(std::uint32_t frames) {
  rendered_.clear();
  render_append(frames, rendered_);
  return rendered_;
}

void OfflineOutput::render_append(std::uint32_t frames, std::vector<std::uint8_t>& out) {
  std::size_t wanted = std::size_t{frames} * frame_bytes_;
  // Without this the loop below would never end, as no event would add a byte.
  if (rate_ == 0) wanted = 0;  // a card at 0 Hz never plays anything
  const std::size_t take = std::min(wanted, played_.size());
  out.insert(out.end(), played_.begin(), played_.begin() + static_cast<std::ptrdiff_t>(take));
  played_.erase(played_.begin(), played_.begin() + static_cast<std::ptrdiff_t>(take));
  if (take == wanted) return;
  // The card plays straight into `out`; what it plays past the wanted frames waits in
  // played_ for the next call.
  const std::size_t end = out.size() + (wanted - take);
  sink_ = &out;
  while (out.size() < end) timer_event();
  // The sink must not keep pointing at the caller's vector after the call.
  sink_ = &played_;
  // Nothing is lost by overwriting played_: getting here means it held less than was wanted and
  // was drained above.
  played_.assign(out.begin() + static_cast<std::ptrdiff_t>(end), out.end());
  out.resize(end);
}

std::vector<std::int16_t> decode_stereo16(std::span<const std::uint8_t> bytes, std::uint16_t mode) {
  bool wide = (mode & MODE_16BIT) != 0;
  bool stereo = (mode & MODE_STEREO) != 0;
  std::size_t sample_bytes = wide ? 2 : 1;
  std::vector<std::int16_t> out;
  out.reserve(bytes.size() / sample_bytes * (stereo ? 1 : 2));
  // An incomplete sample at the end is dropped.
  for (std::size_t i = 0; i + sample_bytes <= bytes.size(); i += sample_bytes) {
    // 16-bit samples are little-endian; 8-bit 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    std::int16_t v = wide ? static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8))
                          : static_cast<std::int16_t>((bytes[i] - 128) * 256);
    out.push_back(v);
    if (!stereo) out.push_back(v);
  }
  return out;
}

}  // namespace sound
