// The device record and its unit initialisation: every slot points at a mixer operation.
#include "sound/sound_device.h"

#include "sound/mixer.h"

namespace sound {

SoundDevice* sound_device = nullptr;
SoundDevice sound_device_record{0, 0, 0, nullptr, mixer::MIXER_OPERATIONS};

void sound_device_init() {
  sound_device_record = SoundDevice{0, 0, 0, nullptr, mixer::MIXER_OPERATIONS};
  sound_device = nullptr;
}

}  // namespace sound
