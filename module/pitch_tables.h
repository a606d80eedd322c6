// Period and rate arithmetic constants. A period is the Amiga-style note length; higher
// periods sound lower. Rates come out in Hz.
#pragma once

#include <array>
#include <cstdint>

namespace mod {

// Periods of the twelve semitones from C in octave 0, x16 (1712 ... 907 times 16).
constexpr std::array<std::uint16_t, 12> BASE_PERIODS = {
    27392, 25856, 24384, 23040, 21696, 20480, 19328, 18240, 17216, 16256, 15360, 14512,
};

// C2 speed of a sample that plays its C-4 at period 1712.
constexpr std::uint32_t NEUTRAL_C2_SPEED = 8363;
// period_to_rate: rate = PERIOD_RATE_CONSTANT / period, truncated (period 1712: 8362 Hz).
constexpr std::uint32_t PERIOD_RATE_CONSTANT = 14317056;

// C2 speeds chosen by "Set finetune" S2x; x = 8 is neutral.
constexpr std::array<std::uint32_t, 16> FINETUNE_C2_SPEEDS = {
    7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280, 8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
};

constexpr std::uint16_t AMIGA_MIN_PERIOD = 452;
constexpr std::uint16_t AMIGA_MAX_PERIOD = 3424;
constexpr std::uint16_t FULL_MIN_PERIOD = 64;
constexpr std::uint16_t FULL_MAX_PERIOD = 32767;

// "Retrig+vol" volume change by the high nibble: a factor in sixteenths, or a step when the
// factor is 0.
constexpr std::array<std::uint8_t, 16> RETRIG_VOLUME_FACTORS = {
    0, 0, 0, 0, 0, 0, 10, 8, 0, 0, 0, 0, 0, 0, 24, 32,
};
constexpr std::array<std::int8_t, 16> RETRIG_VOLUME_STEPS = {
    0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0,
};

}  // namespace mod
