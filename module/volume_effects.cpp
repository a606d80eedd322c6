// The effects on volume and panning: volume slides, tremolo, tremor, the master volume and
// the panning commands. Each acts on the player's current channel.
#include <algorithm>

#include "module/effects.h"
#include "module/player.h"
#include "module/waveform.h"

namespace mod::effects {

namespace {
// Each effect takes its command byte x and works on the shared player state, so the caller must
// set player.tick and player.current_channel first. Volume slides change the channel's stored
// volume, while tremolo and tremor change just the output volume around it. Most panning commands
// store a value and then call apply_panning; panbrello sends its swing to the device and leaves
// the stored value alone.
constexpr int MAX_MASTER_VOLUME = 64;
constexpr int MAX_SLIDE_PANNING = 255;
constexpr std::uint8_t TREMOR_SOUNDING = 0;
constexpr std::uint8_t TREMOR_SILENT = 1;

ChannelState& channel() {
  return *player.current_channel;
}
bool first_tick() {
  return player.tick == 0;
}
bool stereo_output() {
  return (player.output_mode & sound::MODE_STEREO) != 0;
}

// The sum is made as an int so that it clamps before narrowing: 3 - 5 gives -2 and then 0, where a
// byte would wrap to 254.
void change_master_volume(int delta) {
  player.master_volume = static_cast<std::uint8_t>(
      std::clamp(int{player.master_volume} + delta, 0, MAX_MASTER_VOLUME));
}
}  // namespace

// Volume.

void volume_slide(std::uint8_t x) {
  const std::uint8_t h = high_nibble(x), l = low_nibble(x);
  if (first_tick()) {
    const bool fast = (record<Module>(player.module)->flags & MF_FAST_VOLSLIDES) != 0;
    // Tick 0 is skipped unless the module asks for fast slides or one nibble is F.
    if (!fast && h != 0xF && l != 0xF) return;
  }
  // The low nibble wins when both are set: 0x42 lowers the volume by 2 and ignores the 4. The
  // result goes on unclamped, so it can be negative here.
  if (l != 0) {
    set_channel_volume(channel().volume - l);
  } else {
    set_channel_volume(channel().volume + h);
  }
}

void fine_volume_down(std::uint8_t x) {
  if (first_tick()) set_channel_volume(channel().volume - x);
}

void fine_volume_up(std::uint8_t x) {
  if (first_tick()) set_channel_volume(channel().volume + x);
}

void tremolo(std::uint8_t x) {
  ChannelState& c = channel();
  // Both nibbles are stored even when zero, unlike in panbrello. The largest swing is 15 x 255 >>
  // 7 = 29.
  c.tremolo.depth = low_nibble(x);
  c.tremolo.speed = high_nibble(x);
  set_output_volume(c.volume + swing(c.tremolo, 7));  // depth x value / 128
}

void set_tremolo_wave(std::uint8_t x) {
  channel().tremolo.waveform = x;
  channel().tremolo.position = 0;
}

// Phase and counter live in the channel and carry over from call to call. The counter is tested
// before it is raised, and the call that switches phase already plays the new one, so a phase
// entered by a switch lasts its nibble plus one calls. With 0x21 that is 3 calls sounding and 2
// silent.
void tremor(std::uint8_t x) {
  ChannelState& c = channel();
  const std::uint8_t on_ticks = high_nibble(x), off_ticks = low_nibble(x);
  if (c.tremor_phase == TREMOR_SOUNDING) {
    if (c.tremor_counter >= on_ticks) {
      c.tremor_counter = 0;
      c.tremor_phase = TREMOR_SILENT;
      set_output_volume(0);
    } else {
      set_output_volume(c.volume);
      ++c.tremor_counter;
    }
  } else {
    if (c.tremor_counter >= off_ticks) {
      c.tremor_counter = 0;
      c.tremor_phase = TREMOR_SOUNDING;
      set_output_volume(c.volume);
    } else {
      set_output_volume(0);
      ++c.tremor_counter;
    }
  }
}

// Master volume.

void set_master_volume_effect(std::uint8_t x) {
  player.master_volume = static_cast<std::uint8_t>(std::min<int>(x, MAX_MASTER_VOLUME));
}

void master_vol_slide(std::uint8_t x) {
  // The high nibble wins: 0x35 raises by 3. There is no tick test, so each call slides.
  if (high_nibble(x) != 0) {
    change_master_volume(high_nibble(x));
  } else {
    change_master_volume(-low_nibble(x));
  }
}

void fine_master_down(std::uint8_t x) {
  if (first_tick()) change_master_volume(-x);
}

void fine_master_up(std::uint8_t x) {
  if (first_tick()) change_master_volume(x);
}

// Panning.

void set_panning(std::uint8_t x) {
  // Without stereo output the command is dropped whole and the stored panning stays. In stereo, a
  // value that matches neither case below keeps the old panning, which is applied again.
  if (!stereo_output()) return;
  if (x <= sound::PAN_RIGHT) {
    channel().panning = static_cast<std::uint16_t>(2 * x);
  } else if (x == sound::PAN_SURROUND) {
    channel().panning = PANNING_SURROUND;
  }
  apply_panning();
}

// Spreads 0-15 evenly around the centre at 128: 0 gives 0, 6 gives 96, 7 and 8 both give 128, 9
// gives 160 and 15 gives 256.
void set_panning_16(std::uint8_t x) {
  std::uint16_t pan;
  if (x <= 6) {
    pan = static_cast<std::uint16_t>(16 * x);
  } else if (x <= 8) {
    pan = 128;
  } else {
    pan = static_cast<std::uint16_t>(256 - 16 * (15 - x));
  }
  channel().panning = pan;
  apply_panning();
}

void stereo_control(std::uint8_t x) {
  // Swaps the two halves of the range before the lookup: 0 becomes 8 (centre), 7 becomes 15, 8
  // becomes 0 and 15 becomes 7.
  set_panning_16(static_cast<std::uint8_t>(x < 8 ? x + 8 : x - 8));
}

void panning_slide(std::uint8_t x) {
  const int pan =
      high_nibble(x) != 0 ? channel().panning + high_nibble(x) : channel().panning - low_nibble(x);
  channel().panning = static_cast<std::uint16_t>(std::clamp(pan, 0, MAX_SLIDE_PANNING));
  apply_panning();
}

void fine_pan_left(std::uint8_t x) {
  int pan = channel().panning;
  if (first_tick()) pan -= x;
  // A move left can cross just the lower bound, so that is the one checked; fine_pan_right checks
  // the upper.
  channel().panning = static_cast<std::uint16_t>(std::max(pan, 0));
  apply_panning();
}

void fine_pan_right(std::uint8_t x) {
  int pan = channel().panning;
  if (first_tick()) pan += x;
  channel().panning = static_cast<std::uint16_t>(std::min(pan, MAX_SLIDE_PANNING));
  apply_panning();
}

void panbrello(std::uint8_t x) {
  ChannelState& c = channel();
  // A zero nibble keeps the depth or speed of an earlier command.
  if (low_nibble(x) != 0) c.panbrello.depth = low_nibble(x);
  if (high_nibble(x) != 0) c.panbrello.speed = high_nibble(x);
  const int pan = std::clamp(c.panning + swing(c.panbrello, 6), 0, MAX_SLIDE_PANNING);  // / 64
  // Straight to the device, whatever the output mode; the stored panning stays.
  (void)sound::sound_device->ops.set_panning(player.current_channel_index, device_panning(pan));
}

void set_pan_wave(std::uint8_t x) {
  channel().panbrello.waveform = x;
  channel().panbrello.position = 0;
}

}  // namespace mod::effects
