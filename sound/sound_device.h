// The sound device the module player talks to: a few facts about the card and a table of
// 28 operations in fixed slot order. The player reaches every operation through the global
// sound_device; the only implementation is the Sound Blaster driver with the software mixer.
#pragma once

#include <cstdint>

#include "platform/far_ptr.h"
#include "sound/status.h"

namespace sound {

constexpr std::uint16_t MODE_MONO = 1;
constexpr std::uint16_t MODE_STEREO = 2;
constexpr std::uint16_t MODE_8BIT = 4;
constexpr std::uint16_t MODE_16BIT = 8;
constexpr std::uint16_t PAN_LEFT = 0;
constexpr std::uint16_t PAN_MIDDLE = 64;
constexpr std::uint16_t PAN_RIGHT = 128;
constexpr std::uint16_t PAN_SURROUND = 164;
constexpr std::uint16_t MAX_SAMPLES = 256;

// Sample loop mode bits given to add_sample.
constexpr std::uint8_t LOOP_ON = 1;
constexpr std::uint8_t LOOP_BIDI = 2;

// The operation table, slot 0 first. "out" arguments are references to the caller's variable.
struct SoundDeviceOps {
  Status (*get_mix_rate)(std::uint16_t& rate);                                // 0
  Status (*get_output_mode)(std::uint16_t& mode);                             // 1
  Status (*open_channels)(std::uint16_t count);                               // 2
  Status (*close_channels)();                                                 // 3
  Status (*clear_channels)();                                                 // 4
  Status (*set_mute_all)(std::uint16_t mute);                                 // 5
  Status (*pause_output)(std::uint16_t pause);                                // 6
  Status (*set_master_volume)(std::uint8_t volume);                           // 7
  Status (*get_master_volume)(std::uint8_t& volume);                          // 8
  Status (*set_amplification)(std::uint16_t amplification);                   // 9
  Status (*get_amplification)(std::uint16_t& amplification);                  // 10
  Status (*play_sound)(std::uint16_t ch, std::uint32_t rate);                 // 11
  Status (*stop_sound)(std::uint16_t ch);                                     // 12
  Status (*set_rate)(std::uint16_t ch, std::uint32_t rate);                   // 13
  Status (*get_rate)(std::uint16_t ch, std::uint32_t& rate);                  // 14
  Status (*set_volume)(std::uint16_t ch, std::uint8_t volume);                // 15
  Status (*get_volume)(std::uint16_t ch, std::uint8_t& volume);               // 16
  Status (*set_sample)(std::uint16_t ch, std::uint16_t handle);               // 17
  Status (*get_sample)(std::uint16_t ch, std::uint16_t& handle);              // 18
  Status (*set_position)(std::uint16_t ch, std::uint16_t position);           // 19
  Status (*get_position)(std::uint16_t ch, std::uint16_t& position);          // 20
  Status (*set_panning)(std::uint16_t ch, std::uint16_t pan);                 // 21
  Status (*get_panning)(std::uint16_t ch, std::int16_t& pan);                 // 22
  Status (*set_channel_mute)(std::uint16_t ch, std::uint8_t mute);            // 23
  Status (*add_sample)(FarPtr data, std::uint8_t type, std::uint16_t length,  // 24
                       std::uint16_t loop_start, std::uint16_t loop_end, std::uint8_t volume,
                       std::uint8_t loop_mode, std::uint16_t copy, std::uint16_t& handle,
                       FarPtr& address);
  Status (*remove_sample)(std::uint16_t handle);                          // 25
  Status (*set_update_rate)(std::uint16_t rate);                          // 26
  Status (*get_channel_status)(std::uint16_t ch, std::uint16_t& status);  // 27
};
static_assert(sizeof(SoundDeviceOps) == 28 * sizeof(void*), "28 slots, nothing else");

struct SoundDevice {
  std::uint16_t port = 0;
  std::uint16_t irq = 0;
  std::uint16_t dma = 0;
  const char* name = nullptr;
  SoundDeviceOps ops{};
};

// The active device; set by sb_init, not to be used before.
extern SoundDevice* sound_device;
// The one device record: the driver fills its card fields and points sound_device at it.
extern SoundDevice sound_device_record;

// Unit initialisation: card fields zero, the operation table copied from the mixer's
// constant table, no active device.
void sound_device_init();

}  // namespace sound
