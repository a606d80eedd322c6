// Channel mixing: the loop engine that cuts a piece into runs that end where the sample or
// its loop ends, and hands each run to one of the twelve mixing loops.
#include "sound/mix_channel.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/machine.h"
#include "sound/memory.h"
#include "sound/mix_loops.h"
#include "sound/mix_loops_avx2.h"
#include "sound/mix_loops_avx512.h"
#include "sound/mix_loops_sse2.h"
#include "sound/mixer.h"
#include "sound/stereo_pairs.h"

namespace sound::mixer {

bool mix_vector_loops = true;

namespace {

constexpr std::uint32_t FIXED_SHIFT = 16;  // positions and steps are 16.16 fixed point

std::uint32_t fixed(std::uint32_t integer) {
  return integer << FIXED_SHIFT;
}
std::uint32_t integer_part(std::uint32_t position) {
  return position >> FIXED_SHIFT;
}
std::uint32_t with_integer(std::uint32_t position, std::uint32_t integer) {
  return (integer << FIXED_SHIFT) | (position & 0xFFFF);
}
// Frames until a run of `step` covers `distance`; 32-bit division, as it runs once a run.
std::uint32_t frames_to_reach(std::uint32_t distance, std::uint32_t step) {
  return distance / step + (distance % step != 0 ? 1 : 0);
}

// One channel's rendering state for a piece: which loop, where it writes, how it steps.
// Members without an initialiser are set before they are read: zeroing the whole record
// each call cost more than the rest of a short piece's set-up.
struct Run {
  MixLoop loop;
#if QUERN_MIX_SSE2
  PairLoop pair_loop = nullptr;  // set: stereo through `pairs`
  const std::uint32_t* pairs = nullptr;
  FormedPairLoop formed_loop = nullptr;  // set: stereo in closed form, else through `pairs`
  FormedSides sides;                     // read only with formed_loop
  MonoLoop mono_loop = nullptr;          // set: mono through left_row
#endif
  const std::uint8_t* data;
  std::uint32_t step;
  std::int16_t* out;
  std::uint32_t values_per_frame;
  const std::int16_t* left_row;
  const std::int16_t* right_row;
  bool silent;
  bool first;
  std::uint32_t written = 0;

  std::uint32_t mix(std::uint32_t position, std::uint32_t frames, bool backward) {
    std::uint32_t s = backward ? 0u - step : step;
    if (silent) {
      position += frames * s;  // wraps exactly like `frames` single steps
      if (first) std::memset(out, 0, frames * values_per_frame * sizeof(std::int16_t));
    } else {
#if QUERN_MIX_SSE2
      if (formed_loop != nullptr)
        position = formed_loop(data, position, s, out, frames, sides);
      else if (pair_loop != nullptr)
        position = pair_loop(data, position, s, out, frames, pairs);
      else if (mono_loop != nullptr)
        position = mono_loop(data, position, s, out, frames, left_row);
      else
#endif
        position = loop(data, position, s, out, frames, left_row, right_row);
    }
    out += frames * values_per_frame;
    written += frames;
    return position;
  }
};

#if QUERN_MIX_SSE2
// The widest pair loops the processor has: AVX-512 byte permutes, else AVX2, else SSE2.
const PairLoop* pair_loops() {
  static const PairLoop* const loops = [] {
    if (const PairLoop* wide = avx512_pair_loops()) return wide;
    if (const PairLoop* wide = avx2_pair_loops()) return wide;
    return PAIR_LOOPS;
  }();
  return loops;
}

// The formed loops, where the processor has them and no wider pair loops.
const FormedPairLoop* formed_pair_loops() {
  static const FormedPairLoop* const loops =
      avx512_pair_loops() != nullptr ? nullptr : avx2_formed_pair_loops();
  return loops;
}
#endif

// Chooses the loop and the rows for the channel's panning.
void choose_placement(Run& run, const MixChannel& ch, const std::int16_t* table, std::uint32_t row,
                      bool stereo) {
  auto row_at = [&](std::uint32_t r) { return table + r * 256; };
  Placement placement = Placement::mono;
  std::uint32_t left_index = row, right_index = row;
  if (stereo) {
    std::int32_t q = ch.panning;
    if (q == PAN_STORED_SURROUND) {
      placement = Placement::surround;
    } else if (q <= -64) {
      placement = Placement::left;
    } else if (q >= 64) {
      placement = Placement::right;
    } else if (q == 0) {
      placement = Placement::middle;
    } else {
      placement = Placement::general;
      if (q < 0)
        right_index = row * static_cast<std::uint32_t>(q + 64) >> 6;
      else
        left_index = row * static_cast<std::uint32_t>(64 - q) >> 6;
    }
  }
  run.left_row = row_at(left_index);
  run.right_row = row_at(right_index);
  run.loop = MIX_LOOPS[static_cast<std::size_t>(placement)][run.first ? 0 : 1];
#if QUERN_MIX_SSE2
  if (!mix_vector_loops || run.silent) return;
  if (!stereo) {
    run.mono_loop = MONO_LOOPS[run.first ? 0 : 1];
    return;
  }
  // The pair table's rows: none for a silent side; one row twice for the middle and surround.
  const std::int16_t* left = placement == Placement::right ? nullptr : run.left_row;
  const std::int16_t* right = placement == Placement::left ? nullptr : run.right_row;
  const bool negate = placement == Placement::surround;
  const VolumeRowForms& forms = volume_row_forms;
  if (const FormedPairLoop* formed = formed_pair_loops(); formed != nullptr && forms.valid) {
    // The pair table is built only if a run needs it.
    const std::uint16_t l = left != nullptr ? forms.multiplier[left_index] : 0;
    const std::uint16_t r = right != nullptr ? forms.multiplier[right_index] : 0;
    run.sides = FormedSides{l, r, forms.shift, negate, left, right};
    run.formed_loop = formed[run.first ? 0 : 1];
    return;
  }
  run.pairs = stereo_pairs(left, right, negate);
  run.pair_loop = pair_loops()[run.first ? 0 : 1];
#endif
}

// A step longer than the loop overshoots it by more than one reflection: the position is
// folded back as a ping-pong would carry it, instead of running off beyond the loop.
// `beyond` is how far (16.16) the run passed the end it was heading for.
void fold_ping_pong(MixChannel& ch, std::uint32_t& position, std::uint32_t beyond, bool hit_end) {
  std::uint64_t length = std::uint64_t{fixed(ch.loop_end - ch.loop_start)};
  std::uint64_t y = beyond % (2 * length);
  std::uint32_t ls = fixed(ch.loop_start);
  std::uint32_t le = fixed(ch.loop_end);
  bool backward = (y < length) == hit_end;
  std::uint32_t into = static_cast<std::uint32_t>(y < length ? y : y - length);
  position = backward ? le - into : ls + into;
  ch.direction = backward ? -1 : 1;
}

void mix_forward_loop(MixChannel& ch, Run& run, std::uint32_t& position, std::uint32_t frames) {
  std::uint32_t le = fixed(ch.loop_end);
  std::uint32_t loop_length = ch.loop_end > ch.loop_start ? ch.loop_end - ch.loop_start : 0;
  while (frames > 0) {
    // Also a loop with no room in it (start at or past its end) stops here.
    if (position >= le) {
      ch.playing = 0;
      return;
    }
    std::uint32_t m = std::min(frames, frames_to_reach(le - position, run.step));
    frames -= m;
    position = run.mix(position, m, false);
    if (integer_part(position) >= ch.loop_end && loop_length > 0) {
      position -= fixed(loop_length);
      if (integer_part(position) >= ch.loop_end)
        position = with_integer(
            position, ch.loop_start + (integer_part(position) - ch.loop_start) % loop_length);
    }
  }
}

void mix_ping_pong(MixChannel& ch, Run& run, std::uint32_t& position, std::uint32_t frames) {
  std::uint32_t ls = fixed(ch.loop_start);
  std::uint32_t le = fixed(ch.loop_end);
  std::uint32_t length = ch.loop_end > ch.loop_start ? fixed(ch.loop_end - ch.loop_start) : 0;
  while (frames > 0) {
    if (ch.direction >= 0) {
      if (position >= le || length == 0) {
        ch.playing = 0;
        return;
      }
      std::uint32_t m = std::min(frames, frames_to_reach(le - position, run.step));
      frames -= m;
      position = run.mix(position, m, false);
      if (integer_part(position) < ch.loop_end) continue;
      std::uint32_t beyond = position - le;
      // The reflection starts the backward run on the loop-end index itself.
      std::uint64_t mirrored = 2 * std::uint64_t{le} - position;
      std::uint32_t reflected =
          with_integer(position, static_cast<std::uint32_t>(mirrored >> FIXED_SHIFT) & 0xFFFF);
      ch.direction = -1;
      if (beyond < length && reflected > ls)
        position = reflected;
      else
        fold_ping_pong(ch, position, beyond, true);
    } else {
      if (position <= ls || length == 0) {
        ch.playing = 0;
        return;
      }
      std::uint32_t old_integer = integer_part(position);
      std::uint32_t m = std::min(frames, frames_to_reach(position - ls, run.step));
      frames -= m;
      position = run.mix(position, m, true);
      // Turned when the run reached the loop start, or wrapped below 0.
      if (integer_part(position) <= old_integer && position > ls) continue;
      std::uint32_t beyond = ls - position;
      ch.direction = 1;
      if (beyond < length)
        position = with_integer(position, (ch.loop_start + integer_part(beyond)) & 0xFFFF);
      else
        fold_ping_pong(ch, position, beyond, false);
    }
  }
}

// The step of a channel's last piece, kept while neither its rate nor the output rate changes:
// most pieces play at the rate of the one before, and the 64-bit division is the dearest
// part of a short piece's set-up.
struct KeptStep {
  std::uint32_t rate = 0;
  std::uint16_t output_rate = 0;
  std::uint64_t step = 0;
};
std::array<KeptStep, 64> kept_steps;

std::uint64_t step_of(std::uint16_t channel, std::uint32_t rate, std::uint16_t output_rate) {
  if (channel >= kept_steps.size()) return (std::uint64_t{rate} << FIXED_SHIFT) / output_rate;
  KeptStep& k = kept_steps[channel];
  if (k.rate != rate || k.output_rate != output_rate) {
    k.rate = rate;
    k.output_rate = output_rate;
    k.step = (std::uint64_t{rate} << FIXED_SHIFT) / output_rate;
  }
  return k.step;
}

}  // namespace

Status mix_channel(std::uint16_t channel, std::uint16_t frames) {
  MixerState& mx = mixer_state;
  bool stereo = (mx.mode & MODE_STEREO) != 0;
  Run run;
  run.first = channel == 0;
  run.values_per_frame = stereo ? 2 : 1;
  Machine& pc = machine();
  run.out = reinterpret_cast<std::int16_t*>(pc.host_ptr(mx.mix_buffer));
  std::int16_t* const start = run.out;
  auto fill_rest = [&] {
    if (run.first)
      std::memset(start + run.written * run.values_per_frame, 0,
                  (frames - run.written) * run.values_per_frame * sizeof(std::int16_t));
  };

  if (mx.open != 1 || channel >= mx.channel_count || mx.output_rate == 0) {
    fill_rest();
    return 0;
  }
  MixChannel& ch = mixer_channel(channel);
  if (ch.playing == 0 || ch.sample == 0 || ch.sample > MAX_SAMPLES ||
      mixer_sample_slot(static_cast<std::uint16_t>(ch.sample - 1)).in_use == 0 ||
      ch.type != SAMPLE_UNSIGNED_8BIT) {
    fill_rest();
    return 0;
  }

  std::uint32_t effective =
      (mx.mute_all != 0 || ch.muted != 0) ? 0 : std::uint32_t{ch.volume} * mx.master_volume / 64;
  std::uint32_t row = (effective + 1) / 2;

  FarPtr data = ch.data;
  if (ch.storage == STORAGE_EMS) {
    if (Status s = ems_map(ch.data, data); s != 0) return s;
  }
  const std::uint64_t step = step_of(channel, ch.rate, mx.output_rate);
  // Positions index up to 64 KiB past the data address; a pointer at the very top of the
  // address space, a zero step or one beyond 32 bits has nothing sensible to play.
  if (data.linear() + 0x10000 > MEMORY_SIZE || step == 0 || step > 0xFFFFFFFF) {
    fill_rest();
    return 0;
  }
  run.step = static_cast<std::uint32_t>(step);
  run.data = pc.host_ptr(data);
  run.silent = effective == 0;
  choose_placement(run, ch, reinterpret_cast<const std::int16_t*>(pc.host_ptr(mx.volume_table)),
                   row, stereo);

  std::uint32_t position = ch.position;
  if ((ch.loop_mode & LOOP_ON) == 0) {
    std::uint32_t end = fixed(ch.length);
    std::uint32_t k = position < end ? (end - position) / run.step : 0;
    std::uint32_t m = std::min<std::uint32_t>(frames, k);
    if (m == 0) {
      ch.playing = 0;
    } else {
      position = run.mix(position, m, false);
      if (integer_part(position) >= ch.length) ch.playing = 0;
    }
  } else if ((ch.loop_mode & LOOP_BIDI) == 0) {
    mix_forward_loop(ch, run, position, frames);
  } else {
    mix_ping_pong(ch, run, position, frames);
  }
  ch.position = position;
  fill_rest();
  return 0;
}

}  // namespace sound::mixer
