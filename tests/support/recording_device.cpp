// Recording sound device; see recording_device.h.
#include "tests/support/recording_device.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace {
// Stands in for a real sound device: free functions matching the device's operation table append
// their name and arguments to a call list, then read or update simple channel and sample tables.
// They have no object of their own, so they reach that state through the one pointer `current`.
// Constructing a RecordingDevice redirects both `current` and sound_device to it, and destroying
// it restores both, so recorders can nest but must be destroyed in reverse order. With no recorder
// alive `current` is null, and none of the operations may be called.
RecordingDevice* current = nullptr;

// The operations call this before checking their arguments, so a call with a bad channel or handle
// is listed too. Arguments are widened to 64 bits so that 8-, 16- and 32-bit values compare alike.
void record(std::string op, std::vector<std::int64_t> args) {
  current->calls.push_back({std::move(op), std::move(args)});
}
// With 32 channels, 31 passes and 32 is bad. Callers return the bad channel number itself as the
// status, which cannot be mistaken for success because it is at least 32.
bool bad_channel(std::uint16_t ch) {
  return ch >= current->channels.size();
}

sound::Status get_mix_rate(std::uint16_t& rate) {
  record("get_mix_rate", {});
  rate = 44100;
  return 0;
}
sound::Status get_output_mode(std::uint16_t& mode) {
  record("get_output_mode", {});
  mode = current->output_mode;
  return 0;
}
sound::Status open_channels(std::uint16_t count) {
  record("open_channels", {count});
  return 0;
}
sound::Status close_channels() {
  record("close_channels", {});
  return 0;
}
sound::Status clear_channels() {
  record("clear_channels", {});
  // Puts every channel back to its defaults, panning 64 included; registered samples stay.
  current->channels.fill({});
  return 0;
}
sound::Status set_mute_all(std::uint16_t m) {
  record("set_mute_all", {m});
  return 0;
}
sound::Status pause_output(std::uint16_t p) {
  record("pause_output", {p});
  return 0;
}
sound::Status set_master_volume(std::uint8_t v) {
  record("set_master_volume", {v});
  return 0;
}
sound::Status get_master_volume(std::uint8_t& v) {
  record("get_master_volume", {});
  v = 64;
  return 0;
}
sound::Status set_amplification(std::uint16_t a) {
  record("set_amplification", {a});
  return 0;
}
sound::Status get_amplification(std::uint16_t& a) {
  record("get_amplification", {});
  a = 64;
  return 0;
}
// set_position as the device defines it, without recording.
void position_channel(std::uint16_t ch, std::uint16_t pos) {
  auto& c = current->channels[ch];
  // Handles count from 1 and 0 means no sample, so this test must come before the `- 1` below.
  // Callers have already checked the channel.
  if (c.sample == 0) return;
  const auto& s = current->samples[c.sample - 1];
  // Type 0 marks an empty or removed sample: the channel keeps its position and playing flag.
  if (s.type == 0) return;
  if ((s.loop_mode & sound::LOOP_ON) == 0) {
    // An unlooped sample of 1000 bytes plays from 999 but stops at 1000, keeping the position it
    // had before.
    if (pos >= s.data.size()) {
      c.playing = false;
      return;
    }
  } else if (pos >= s.loop_end) {
    // Goes to the loop start however far past the end the request was: with a loop of 100 to 200,
    // position 250 becomes 100, not 150.
    pos = s.loop_start;
  }
  c.position = pos;
  c.playing = true;
}
sound::Status play_sound(std::uint16_t ch, std::uint32_t rate) {
  record("play_sound", {ch, rate});
  if (bad_channel(ch)) return ch;
  // This is what sets the playing flag, so a channel without a sample stays silent although its
  // rate is stored below.
  position_channel(ch, 0);
  current->channels[ch].rate = rate;
  return 0;
}
sound::Status stop_sound(std::uint16_t ch) {
  record("stop_sound", {ch});
  if (bad_channel(ch)) return ch;
  current->channels[ch].playing = false;
  return 0;
}
sound::Status set_rate(std::uint16_t ch, std::uint32_t rate) {
  record("set_rate", {ch, rate});
  if (bad_channel(ch)) return ch;
  current->channels[ch].rate = rate;
  return 0;
}
sound::Status get_rate(std::uint16_t ch, std::uint32_t& rate) {
  record("get_rate", {ch});
  if (bad_channel(ch)) return ch;
  // A stopped channel reads as rate 0, while the stored rate is kept.
  rate = current->channels[ch].playing ? current->channels[ch].rate : 0;
  return 0;
}
sound::Status set_volume(std::uint16_t ch, std::uint8_t v) {
  record("set_volume", {ch, v});
  if (bad_channel(ch)) return ch;
  current->channels[ch].volume = std::min<std::uint8_t>(v, 64);
  return 0;
}
sound::Status get_volume(std::uint16_t ch, std::uint8_t& v) {
  record("get_volume", {ch});
  if (bad_channel(ch)) return ch;
  v = current->channels[ch].volume;
  return 0;
}
sound::Status set_sample(std::uint16_t ch, std::uint16_t handle) {
  record("set_sample", {ch, handle});
  if (bad_channel(ch)) return ch;
  // An unknown or free handle still returns success and leaves the old sample in place.
  if (handle == 0 || handle > sound::MAX_SAMPLES || !current->samples[handle - 1].used) return 0;
  auto& c = current->channels[ch];
  c.sample = handle;
  // The sample's own volume replaces the channel's, so a set_volume made earlier is lost.
  c.volume = current->samples[handle - 1].volume;
  // A playing channel carries its position over: at 500, changing to an unlooped 300-byte sample
  // stops it. A stopped channel is skipped because positioning would start it.
  if (c.playing) position_channel(ch, c.position);
  return 0;
}
sound::Status get_sample(std::uint16_t ch, std::uint16_t& handle) {
  record("get_sample", {ch});
  if (bad_channel(ch)) return ch;
  handle = current->channels[ch].sample;
  return 0;
}
sound::Status set_position(std::uint16_t ch, std::uint16_t pos) {
  record("set_position", {ch, pos});
  if (bad_channel(ch)) return ch;
  position_channel(ch, pos);
  return 0;
}
sound::Status get_position(std::uint16_t ch, std::uint16_t& pos) {
  record("get_position", {ch});
  if (bad_channel(ch)) return ch;
  pos = current->channels[ch].position;
  return 0;
}
sound::Status set_panning(std::uint16_t ch, std::uint16_t pan) {
  record("set_panning", {ch, pan});
  if (bad_channel(ch)) return ch;
  current->channels[ch].panning = pan;
  return 0;
}
sound::Status get_panning(std::uint16_t ch, std::int16_t& pan) {
  record("get_panning", {ch});
  if (bad_channel(ch)) return ch;
  // Panning is set around 64 but read around 0: 64 reads as 0 and 0 as -64. Surround has no place
  // on that scale and reads as 100.
  pan = current->channels[ch].panning == sound::PAN_SURROUND
            ? 100
            : static_cast<std::int16_t>(current->channels[ch].panning - 64);
  return 0;
}
sound::Status set_channel_mute(std::uint16_t ch, std::uint8_t m) {
  // Only recorded: the channel number is not checked and no state changes.
  record("set_channel_mute", {ch, m});
  return 0;
}
sound::Status add_sample(FarPtr data, std::uint8_t type, std::uint16_t length,
                         std::uint16_t loop_start, std::uint16_t loop_end, std::uint8_t volume,
                         std::uint8_t loop_mode, std::uint16_t copy, std::uint16_t& handle,
                         FarPtr& address) {
  record("add_sample", {type, length, loop_start, loop_end, volume, loop_mode, copy});
  // Takes the lowest free slot, so removed handles are given out again: with 1 and 3 in use, the
  // next is 2.
  auto it = std::find_if(current->samples.begin(), current->samples.end(),
                         [](const auto& s) { return !s.used; });
  // When the table is full, `handle` and `address` are left unset.
  if (it == current->samples.end()) return 1;
  auto& s = *it;
  s = {};
  s.used = true;
  // A zero-length sample still takes a slot and gets a handle, but its data pointer is not read.
  s.type = length == 0 ? 0 : type;
  if (s.type != 0) {
    const std::uint8_t* p = machine().host_ptr(data);
    // Copies the bytes, so the caller may reuse its memory, and the copy's size becomes the end
    // that positions are checked against.
    s.data.assign(p, p + length);
  }
  s.loop_start = loop_start;
  s.loop_end = loop_end;
  s.volume = volume;
  s.loop_mode = loop_mode;
  handle = static_cast<std::uint16_t>(it - current->samples.begin() + 1);
  address = FarPtr{0, static_cast<std::uint16_t>(0xD000 + handle)};  // a made-up copy address
  return 0;
}
sound::Status remove_sample(std::uint16_t handle) {
  record("remove_sample", {handle});
  if (handle == 0 || handle > sound::MAX_SAMPLES) return 0;
  // Channels may still hold this handle; position_channel then finds type 0 and leaves them alone.
  current->samples[handle - 1] = {};
  return 0;
}
sound::Status set_update_rate(std::uint16_t rate) {
  record("set_update_rate", {rate});
  current->update_rate = rate;
  return 0;
}
sound::Status get_channel_status(std::uint16_t ch, std::uint16_t& status) {
  record("get_channel_status", {ch});
  if (bad_channel(ch)) return ch;
  status = current->channels[ch].playing ? 1 : 0;
  return 0;
}

// The entries are matched by position, so their order must follow the fields of SoundDeviceOps.
// Swapping two with the same signature, such as set_mute_all and pause_output, would still
// compile.
constexpr sound::SoundDeviceOps RECORDING_OPS = {
    get_mix_rate,      get_output_mode, open_channels,      close_channels,    clear_channels,
    set_mute_all,      pause_output,    set_master_volume,  get_master_volume, set_amplification,
    get_amplification, play_sound,      stop_sound,         set_rate,          get_rate,
    set_volume,        get_volume,      set_sample,         get_sample,        set_position,
    get_position,      set_panning,     get_panning,        set_channel_mute,  add_sample,
    remove_sample,     set_update_rate, get_channel_status,
};
}  // namespace

std::ostream& operator<<(std::ostream& os, const DeviceCall& call) {
  os << call.op << "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) os << (i ? ", " : "") << call.args[i];
  return os << ")";
}

RecordingDevice::RecordingDevice(std::uint16_t mode) : output_mode(mode) {
  device_.name = "Recording device";
  device_.ops = RECORDING_OPS;
  previous_ = sound::sound_device;
  previous_recorder_ = current;
  current = this;
  // Points into this object, which must therefore stay where it is while installed.
  sound::sound_device = &device_;
}

RecordingDevice::~RecordingDevice() {
  sound::sound_device = previous_;
  current = previous_recorder_;
}

RecordingDevice& RecordingDevice::active() {
  return *current;
}

std::vector<DeviceCall> RecordingDevice::calls_of(std::string_view op) const {
  std::vector<DeviceCall> out;
  for (const auto& c : calls) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

std::vector<DeviceCall> RecordingDevice::calls_on(std::string_view op, std::int64_t channel) const {
  std::vector<DeviceCall> out;
  for (const auto& c : calls) {
    // The first argument is a channel only for per-channel operations; for remove_sample it is a
    // handle. The empty test covers calls without arguments, such as clear_channels.
    if (c.op == op && !c.args.empty() && c.args[0] == channel) out.push_back(c);
  }
  return out;
}

int RecordingDevice::samples_in_use() const {
  return static_cast<int>(
      std::count_if(samples.begin(), samples.end(), [](const auto& s) { return s.used; }));
}
