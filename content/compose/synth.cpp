// Instrument synthesis; see synth.h.
#include "content/compose/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace {
constexpr double PI = 3.14159265358979323846;
constexpr int CYCLE = 64;  // samples per cycle of a pitched sample's C-4

// A reproducible noise source (the build must give the same module every time).
class Noise {
 public:
  double next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

class Params {
 public:
  Params(const SynthParams& p, std::set<std::string> known) : p_(p), known_(std::move(known)) {}
  double get(const std::string& key, double fallback) const {
    auto it = p_.find(key);
    return it == p_.end() ? fallback : it->second;
  }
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

std::vector<std::uint8_t> to_unsigned(const std::vector<double>& x) {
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
    phase += 2 * PI * (f1 + (f0 - f1) * std::exp(-t / sweep)) / rate;
    x[i] = std::sin(phase) * std::exp(-t / decay) + click * noise.next() * std::exp(-t / 0.004);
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
  const int loop_cycles = static_cast<int>(p.get("loop_cycles", 8));
  const auto head = static_cast<std::size_t>(p.get("length", 0.5) * rate) / CYCLE * CYCLE;
  Looped out;
  auto value = [&](std::size_t i, double t) {
    const double index = index1 + (index0 - index1) * std::exp(-t / index_decay);
    const double amp = std::min(1.0, t / attack) * (sustain + (1 - sustain) * std::exp(-t / decay));
    const double w = 2 * PI * static_cast<double>(i % CYCLE) / CYCLE;
    return amp * std::sin(w + index * std::sin(ratio * w));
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
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = i % CYCLE;
    x[i] = line[k];
    line[k] = damping * 0.5 * (line[k] + line[(k + 1) % CYCLE]);
  }
  return x;
}

// Additive tones whose partials repeat exactly over the loop: a second voice `detune` cycles
// apart over `loop_cycles` cycles gives a slow chorus that loops without a seam. `vibrato`
// (cents) bends the pitch through `vibrato_cycles` whole periods of the loop, starting from
// nothing where the loop begins, so the attack stays steady and the loop still meets itself.
Looped additive(const Params& p, double rate, std::vector<double> partials) {
  const int loop_cycles = static_cast<int>(p.get("loop_cycles", 128));
  const double detune = std::round(p.get("detune", 1)), attack = p.get("attack", 0.25);
  const double second = p.get("second", 0.6);
  const double vibrato_cycles = std::max(1.0, std::round(p.get("vibrato_cycles", 1)));
  const auto loop = static_cast<std::size_t>(loop_cycles * CYCLE);
  const auto head = static_cast<std::size_t>(attack * rate);
  // Phase offset in samples whose slope is the wanted pitch deviation at its steepest.
  const double deviation = std::pow(2.0, p.get("vibrato", 0) / 1200) - 1;
  const double swing = deviation * static_cast<double>(loop) / (2 * PI * vibrato_cycles);
  auto value = [&](std::size_t i) {
    const double bend =
        i < head ? 0.0
                 : swing * std::sin(2 * PI * vibrato_cycles * static_cast<double>(i - head) /
                                    static_cast<double>(loop));
    const double at = static_cast<double>(i % loop) + bend;
    const double a = 2 * PI * at / CYCLE;
    const double b = 2 * PI * at * (loop_cycles + detune) / loop_cycles / CYCLE;
    double v = 0;
    for (std::size_t h = 0; h < partials.size(); ++h) {
      v += partials[h] * (std::sin((h + 1) * a) + second * std::sin((h + 1) * b + 0.7 * h));
    }
    return v;
  };
  Looped out;
  for (std::size_t i = 0; i < head + loop; ++i) {
    out.x.push_back(value(i) * (i < head ? static_cast<double>(i) / head : 1.0));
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
                      "loop_cycles", "length"});
    looped = fm(p, PITCHED_C2_SPEED);
    has_loop = true;
    unknown = p.unknown();
  } else if (type == "pluck") {
    Params p(params, {"damping", "bright", "length"});
    x = pluck(p, PITCHED_C2_SPEED);
    unknown = p.unknown();
  } else if (type == "pad") {
    Params p(params, {"loop_cycles", "detune", "attack", "second"});
    looped = additive(p, PITCHED_C2_SPEED, {1.0, 0.45, 0.3, 0.12, 0.08, 0.05});
    has_loop = true;
    unknown = p.unknown();
  } else if (type == "lead") {
    Params p(params, {"loop_cycles", "detune", "attack", "second", "vibrato", "vibrato_cycles"});
    std::vector<double> saw;
    for (int h = 1; h <= 14; ++h) saw.push_back((h % 2 ? 1.0 : 0.55) / h);
    looped = additive(p, PITCHED_C2_SPEED, saw);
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
  if (has_loop) {
    x = looped.x;
    s.loop = true;
    s.loop_start = looped.loop_start;
    s.loop_end = static_cast<std::uint32_t>(x.size());
  }
  s.data = to_unsigned(x);
  return s;
}
