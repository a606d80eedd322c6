// Instrument synthesis; see synth.h.
#include "content/compose/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace {
// Renders a named instrument type to 8-bit sample data in two stages: a generator computes the
// wave in doubles at whatever amplitude it reaches, then to_unsigned scales it by its own peak.
// synthesise picks the generator, hands it a Params view of the caller's map, and afterwards asks
// that view for a name the type does not accept. Drums and pluck give one-shot waves; fm and
// additive give a Looped, whose tail from loop_start to the end repeats. Pitched generators count
// on 64 samples making one cycle, so a loop of whole cycles joins without a step.
constexpr double PI = 3.14159265358979323846;
constexpr int CYCLE = 64;  // samples per cycle of a pitched sample's C-4

// A reproducible noise source (the build must give the same module every time).
class Noise {
 public:
  // Steps a 64-bit linear congruential generator, where unsigned overflow is the intended modulus.
  // The top 53 bits fill a double's mantissa exactly, giving [0, 1), which is then stretched to
  // [-1, 1).
  double next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
  }

 private:
  // The seed is fixed, so every Noise object yields the same sequence and each generator makes its
  // own.
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// Keeps a reference to the caller's map, not a copy, so it must not outlive that map.
class Params {
 public:
  Params(const SynthParams& p, std::set<std::string> known) : p_(p), known_(std::move(known)) {}
  double get(const std::string& key, double fallback) const {
    auto it = p_.find(key);
    return it == p_.end() ? fallback : it->second;
  }
  // Returns the first unaccepted name in map order, or an empty string when there is none.
  // "volume" and "c2" pass for every type because synthesise reads them itself.
  std::string unknown() const {
    for (const auto& [k, v] : p_) {
      if (!known_.count(k) && k != "volume" && k != "c2") return k;
    }
    return {};
  }

 private:
  const SynthParams& p_;
  std::set<std::string> known_;
};

// Takes out the sample's DC without a step at either end: the correction rises from nothing
// over the first part (the attack, or the whole of a one-shot sound as a sine arch) and holds
// over a loop, so a loop stays seamless and a note neither starts nor stops on an offset.
void remove_dc(std::vector<double>& x, std::size_t loop_start, bool looped) {
  if (x.empty()) return;
  std::vector<double> shape(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (looped) {
      shape[i] = i < loop_start ? static_cast<double>(i) / static_cast<double>(loop_start) : 1.0;
    } else {
      shape[i] = std::sin(PI * (static_cast<double>(i) + 0.5) / static_cast<double>(x.size()));
    }
  }
  double sum = 0, weight = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sum += x[i];
    weight += shape[i];
  }
  const double c = sum / weight;
  for (std::size_t i = 0; i < x.size(); ++i) x[i] -= c * shape[i];
}

// Normalises to the loudest sample, so only the shape of x matters and loudness is left to the
// sample's volume. A positive peak gives 128 + lround(0.95 * 127) = 249, a negative one 7, and
// zero stays at 128.
std::vector<std::uint8_t> to_unsigned(const std::vector<double>& x) {
  // The tiny floor keeps an all-zero wave from dividing by zero.
  double peak = 1e-9;
  for (double v : x) peak = std::max(peak, std::abs(v));
  std::vector<std::uint8_t> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(
        128 + std::lround(std::clamp(x[i] / peak * 0.95, -1.0, 1.0) * 127));
  }
  return out;
}

std::vector<double> kick(const Params& p, double rate) {
  const double f0 = p.get("f0", 160), f1 = p.get("f1", 48), sweep = p.get("sweep", 0.035);
  const double decay = p.get("decay", 0.28), click = p.get("click", 0.25);
  const auto n = static_cast<std::size_t>(p.get("length", 0.45) * rate);
  std::vector<double> x(n);
  double phase = 0;
  Noise noise;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i / rate;
    // The frequency changes with each sample, so phase is summed step by step; sin(2 * PI * f * t)
    // with a moving f would bend the pitch wrongly. With the defaults it starts at 160 Hz, is near
    // 89 Hz after 0.035 s and settles towards 48 Hz.
    phase += 2 * PI * (f1 + (f0 - f1) * std::exp(-t / sweep)) / rate;
    x[i] = std::sin(phase) * std::exp(-t / decay) + click * noise.next() * std::exp(-t / 0.004);
    // tanh rounds off the peaks instead of cutting them, which thickens the start, where the click
    // and the sine add up.
    x[i] = std::tanh(1.6 * x[i]);
  }
  return x;
}

// The drum's shell rings at `tone`, struck a little sharp: `bend` is how much higher it
// starts (0.5: half as high again), falling to its pitch in the first 20 ms.
std::vector<double> snare(const Params& p, double rate) {
  const double tone = p.get("tone", 185), noise_mix = p.get("noise", 0.75);
  const double decay = p.get("decay", 0.15), tone_decay = p.get("tone_decay", 0.07);
  const double bend = p.get("bend", 0);
  const auto n = static_cast<std::size_t>(p.get("length", 0.35) * rate);
  std::vector<double> x(n);
  Noise noise;
  double low = 0, phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i / rate;
    const double white = noise.next();
    low += 0.35 * (white - low);  // soften the top a little
    phase += 2 * PI * tone * (1 + bend * std::exp(-t / 0.02)) / rate;
    x[i] = noise_mix * low * std::exp(-t / decay) +
           (1 - noise_mix) * std::sin(phase) * std::exp(-t / tone_decay);
  }
  return x;
}

// High-passed noise, and with `metal` above 0 that share of six square waves at
// inharmonic ratios, as the analogue drum machines make a cymbal's clang.
std::vector<double> hat(const Params& p, double rate) {
  const double decay = p.get("decay", 0.035), metal = p.get("metal", 0);
  const auto n = static_cast<std::size_t>(p.get("length", 0.12) * rate);
  constexpr double RATIOS[] = {1.0, 1.483, 1.800, 2.546, 2.630, 3.897};
  const double base = 2 * PI * 1640.0 / rate;
  std::vector<double> x(n);
  Noise noise;
  double low = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double squares = 0;
    for (double r : RATIOS) squares += std::sin(base * r * static_cast<double>(i)) >= 0 ? 1 : -1;
    const double source = (1 - metal) * noise.next() + metal * squares / 6;
    low += 0.5 * (source - low);
    x[i] = (source - low) * std::exp(-(i / rate) / decay);  // high-passed
  }
  return x;
}

// Attack section of `attack` seconds, then a loop of `loop_cycles` cycles of C-4 holding the
// parameters reached at its start.
struct Looped {
  std::vector<double> x;
  std::uint32_t loop_start = 0;
};

Looped fm(const Params& p, double rate) {
  const double ratio = std::round(p.get("ratio", 2)), index0 = p.get("index", 3);
  const double index1 = p.get("index_end", 0.8), index_decay = p.get("index_decay", 0.12);
  const double attack = p.get("attack", 0.004), decay = p.get("decay", 0.25);
  const double sustain = p.get("sustain", 0.55);
  // `sub` layers a sine an octave below, so head and loop hold whole pairs of cycles.
  const double sub = p.get("sub", 0);
  const int loop_cycles = static_cast<int>(p.get("loop_cycles", 8)) / 2 * 2;
  const auto head = static_cast<std::size_t>(p.get("length", 0.5) * rate) / (2 * CYCLE) * 2 * CYCLE;
  Looped out;
  auto value = [&](std::size_t i, double t) {
    const double index = index1 + (index0 - index1) * std::exp(-t / index_decay);
    const double amp = std::min(1.0, t / attack) * (sustain + (1 - sustain) * std::exp(-t / decay));
    const double w = 2 * PI * static_cast<double>(i % CYCLE) / CYCLE;
    const double low = PI * static_cast<double>(i % (2 * CYCLE)) / CYCLE;
    return amp * (std::sin(w + index * std::sin(ratio * w)) + sub * std::sin(low));
  };
  for (std::size_t i = 0; i < head; ++i) out.x.push_back(value(i, i / rate));
  out.loop_start = static_cast<std::uint32_t>(head);
  const double frozen = head / rate;
  for (int i = 0; i < loop_cycles * CYCLE; ++i)
    out.x.push_back(value(static_cast<std::size_t>(i), frozen));
  return out;
}

std::vector<double> pluck(const Params& p, double rate) {
  const double damping = p.get("damping", 0.996), bright = p.get("bright", 0.6);
  const auto n = static_cast<std::size_t>(p.get("length", 1.2) * rate);
  std::vector<double> line(CYCLE);
  Noise noise;
  double low = 0;
  for (double& v : line) {
    low += bright * (noise.next() - low);
    v = low;
  }
  double mean = 0;
  for (double v : line) mean += v / CYCLE;
  for (double& v : line) v -= mean;
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = i % CYCLE;
    x[i] = line[k];
    line[k] = damping * 0.5 * (line[k] + line[(k + 1) % CYCLE]);
  }
  return x;
}

// Just intervals (semitones above the root) as frequency ratios. Over a loop of 120 cycles
// of the root each of them makes a whole number of cycles, so a chord loops without a seam.
constexpr std::array<std::pair<int, double>, 14> JUST_RATIOS{{{0, 1.0},
                                                              {2, 9.0 / 8},
                                                              {3, 6.0 / 5},
                                                              {4, 5.0 / 4},
                                                              {5, 4.0 / 3},
                                                              {7, 3.0 / 2},
                                                              {9, 5.0 / 3},
                                                              {10, 9.0 / 5},
                                                              {11, 15.0 / 8},
                                                              {12, 2.0},
                                                              {14, 9.0 / 4},
                                                              {15, 12.0 / 5},
                                                              {16, 5.0 / 2},
                                                              {19, 3.0}}};
constexpr double C4_HZ = 261.63;

std::optional<double> just_ratio(double semitones) {
  for (const auto& [st, ratio] : JUST_RATIOS) {
    if (st == static_cast<int>(std::lround(semitones))) return ratio;
  }
  return std::nullopt;
}

// Layered additive tones: each tone of the chord (the root, and `third`, `fifth`, `top`
// semitones above it where given) is a stack of `partials`, doubled by a second voice
// `detune` cycles apart over `loop_cycles` cycles of the root: a slow chorus that loops
// without a seam, since every voice makes a whole number of cycles over the loop. A
// two-pole low-pass shapes the stack: it opens from `cutoff_start` to `cutoff` Hz (at C-4)
// over `sweep` seconds, then holds for the loop. `vibrato` (cents) bends the pitch through
// `vibrato_cycles` whole periods of the loop, starting from nothing where the loop begins,
// so the attack stays steady and the loop still meets itself.
Looped additive(const Params& p, double rate, const std::vector<double>& partials,
                std::string& error) {
  const int loop_cycles = static_cast<int>(p.get("loop_cycles", 128));
  const double detune = std::round(p.get("detune", 1)), attack = p.get("attack", 0.25);
  const double second = p.get("second", 0.6);
  const double cutoff = p.get("cutoff", 0), sweep = p.get("sweep", 0);
  const double cutoff_start = p.get("cutoff_start", cutoff);
  const double vibrato_cycles = std::max(1.0, std::round(p.get("vibrato_cycles", 1)));
  const auto loop = static_cast<std::size_t>(loop_cycles * CYCLE);
  const auto head = static_cast<std::size_t>(std::max(attack, sweep) * rate);
  std::vector<double> tone_cycles{static_cast<double>(loop_cycles)};
  for (const char* key : {"third", "fifth", "top"}) {
    const double st = p.get(key, 0);
    if (st == 0) continue;
    const auto ratio = just_ratio(st);
    const double cycles = ratio ? *ratio * loop_cycles : 0;
    if (!ratio || cycles != std::round(cycles)) {
      error = std::string("no seamless ") + key + " of " + std::to_string(st) + " semitones over " +
              std::to_string(loop_cycles) + " cycles";
      return {};
    }
    tone_cycles.push_back(cycles);
  }
  // Phase offset in samples whose slope is the wanted pitch deviation at its steepest.
  const double deviation = std::pow(2.0, p.get("vibrato", 0) / 1200) - 1;
  const double swing = deviation * static_cast<double>(loop) / (2 * PI * vibrato_cycles);
  const double nyquist = 0.45 * rate;
  auto value = [&](std::size_t i) {
    const double t = static_cast<double>(i) / rate;
    const double bend =
        i < head ? 0.0
                 : swing * std::sin(2 * PI * vibrato_cycles * static_cast<double>(i - head) /
                                    static_cast<double>(loop));
    const double at = static_cast<double>(i % loop) + bend;
    const double opened = sweep > 0 ? std::min(1.0, t / sweep) : 1.0;
    const double fc = cutoff > 0 ? cutoff_start * std::pow(cutoff / cutoff_start, opened) : 0;
    double v = 0;
    for (std::size_t k = 0; k < tone_cycles.size(); ++k) {
      const double cycles = tone_cycles[k];
      const double a = 2 * PI * at * cycles / static_cast<double>(loop);
      const double b = 2 * PI * at * (cycles + detune) / static_cast<double>(loop);
      for (std::size_t h = 0; h < partials.size(); ++h) {
        const double hz = C4_HZ * cycles / loop_cycles * static_cast<double>(h + 1);
        if (hz > nyquist) break;
        const double lowpass = fc > 0 ? 1 / std::sqrt(1 + std::pow(hz / fc, 4)) : 1.0;
        v += lowpass * partials[h] *
             (std::sin((h + 1) * a + 1.3 * k) + second * std::sin((h + 1) * b + 0.7 * h + k));
      }
    }
    return v;
  };
  Looped out;
  double top = 1e-9;
  for (std::size_t i = 0; i < head + loop; ++i) {
    const double rise = attack > 0 ? std::min(1.0, static_cast<double>(i) / (attack * rate)) : 1;
    out.x.push_back(value(i) * rise);
    top = std::max(top, std::abs(out.x.back()));
  }
  // `drive` saturates the stack a little, as a pad through a warm amplifier: its peaks come
  // down and it sits louder in the mix for the same headroom.
  if (const double drive = p.get("drive", 0); drive > 0) {
    for (double& v : out.x) v = std::tanh(drive * v / top) / std::tanh(drive);
  }
  out.loop_start = static_cast<std::uint32_t>(head);
  return out;
}
}  // namespace

S3mSampleData synthesise(const std::string& name, const std::string& type,
                         const SynthParams& params, std::string& error) {
  S3mSampleData s;
  s.name = name;
  s.volume = static_cast<std::uint8_t>(
      std::clamp(params.count("volume") ? params.at("volume") : 64.0, 0.0, 64.0));
  const bool drum = type == "kick" || type == "snare" || type == "hat";
  const double rate = params.count("c2") ? params.at("c2")
                      : drum             ? DRUM_C2_SPEED
                                         : PITCHED_C2_SPEED;
  s.c2_speed = static_cast<std::uint32_t>(rate);
  std::vector<double> x;
  Looped looped;
  bool has_loop = false;
  std::string unknown;
  if (type == "kick") {
    Params p(params, {"f0", "f1", "sweep", "decay", "click", "length"});
    x = kick(p, rate);
    unknown = p.unknown();
  } else if (type == "snare") {
    Params p(params, {"tone", "noise", "decay", "tone_decay", "bend", "length"});
    x = snare(p, rate);
    unknown = p.unknown();
  } else if (type == "hat") {
    Params p(params, {"decay", "metal", "length"});
    x = hat(p, rate);
    unknown = p.unknown();
  } else if (type == "fm") {
    Params p(params, {"ratio", "index", "index_end", "index_decay", "attack", "decay", "sustain",
                      "loop_cycles", "length", "sub"});
    looped = fm(p, PITCHED_C2_SPEED);
    has_loop = true;
    unknown = p.unknown();
  } else if (type == "pluck") {
    Params p(params, {"damping", "bright", "length"});
    x = pluck(p, PITCHED_C2_SPEED);
    unknown = p.unknown();
  } else if (type == "pad") {
    Params p(params, {"loop_cycles", "detune", "attack", "second", "third", "fifth", "top",
                      "cutoff", "cutoff_start", "sweep", "drive"});
    std::vector<double> soft_saw;
    for (int h = 1; h <= 24; ++h) soft_saw.push_back(1.0 / (h * std::sqrt(h)));
    looped = additive(p, PITCHED_C2_SPEED, soft_saw, error);
    has_loop = true;
    unknown = p.unknown();
  } else if (type == "lead") {
    Params p(params, {"loop_cycles", "detune", "attack", "second", "vibrato", "vibrato_cycles",
                      "cutoff", "cutoff_start", "sweep", "drive"});
    std::vector<double> saw;
    for (int h = 1; h <= 24; ++h) saw.push_back((h % 2 ? 1.0 : 0.55) / h);
    looped = additive(p, PITCHED_C2_SPEED, saw, error);
    has_loop = true;
    unknown = p.unknown();
  } else {
    error = "unknown instrument type \"" + type + "\"";
    return s;
  }
  if (!unknown.empty()) {
    error = "unknown parameter \"" + unknown + "\" for " + type;
    return s;
  }
  if (!error.empty()) return s;
  if (has_loop) {
    x = looped.x;
    s.loop = true;
    s.loop_start = looped.loop_start;
    s.loop_end = static_cast<std::uint32_t>(x.size());
  }
  remove_dc(x, s.loop_start, has_loop);
  s.data = to_unsigned(x);
  return s;
}
