// The instrument synthesis of the composition tool: drums from shaped noise and swept sines,
// FM tones (with a sub-octave), plucked strings, and layered additive chords and leads through
// a sweeping low-pass, each rendered without DC to an 8-bit unsigned sample with its loop, at
// a C2 speed that makes C-4 sound as C-4.
#pragma once

#include <map>
#include <string>

#include "content/compose/s3m_writer.h"

// Rates: pitched instruments hold 64 samples per cycle of C-4 (261.63 Hz x 64); drums play at
// their own rate at C-4.
constexpr std::uint32_t PITCHED_C2_SPEED = 16744;
constexpr std::uint32_t DRUM_C2_SPEED = 22050;

using SynthParams = std::map<std::string, double>;

// Renders instrument `type` ("kick", "snare", "hat", "fm", "pluck", "pad", "lead") with its
// parameters; an unknown type or parameter is reported in `error`.
S3mSampleData synthesise(const std::string& name, const std::string& type,
                         const SynthParams& params, std::string& error);
