// Mixer throughput in channel-frames per second: the inner mixing loops alone, and whole
// timer passes of 16 channels in 16-bit stereo with general panning, as the intro runs them.
// Host allocations (a replaced global operator new) and the virtual heap are counted across
// the measured passes: neither may grow once the channels are open.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/heap.h"
#include "sound/memory.h"
#include "sound/mix_channel.h"
#include "sound/mixer.h"
#include "sound/offline_output.h"

namespace {
std::atomic<std::uint64_t> host_allocations{0};
}

void* operator new(std::size_t size) {
  host_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr std::uint16_t RATE = 44100;
constexpr std::uint16_t MODE = sound::MODE_STEREO | sound::MODE_16BIT;
constexpr std::uint16_t CHANNELS = 16;
constexpr std::uint16_t FRAMES_PER_EVENT = 441;  // one timer event at 44 100 Hz

// Sample rates of the sixteen channels (Hz; the step is rate / 44 100 sample bytes a frame).
using Rates = std::array<std::uint32_t, CHANNELS>;
// Evenly spread: 0.19 to 1.24 bytes a frame, a quarter of the channels either side of the
// half to one byte.
constexpr Rates SPREAD_RATES = [] {
  Rates r{};
  for (std::uint32_t c = 0; c < CHANNELS; ++c) r[c] = 8363 + 3100 * c;
  return r;
}();
// The mix of steps the release's songs play: of every eight frames mixed about one below half
// a byte, six between half a byte and one (0.52 to 0.98), one above (1.10 and 1.24).
constexpr Rates SONG_RATES = [] {
  Rates r{8363, 11463};
  for (std::uint32_t c = 2; c < CHANNELS - 2; ++c) r[c] = 22932 + 1840 * (c - 2);
  r[CHANNELS - 2] = 48510;
  r[CHANNELS - 1] = 54863;
  return r;
}();

// A PC with the sound units started; samples copied to EMS unless `ems` is false.
struct Bench {
  explicit Bench(bool ems) : pc(config(ems)), scope(pc.machine) {
    sound::memory_init();
    sound::sound_device_init();
    output.emplace(RATE, MODE);
  }
  ~Bench() { output.reset(); }

  static MachineConfig config(bool ems) {
    MachineConfig c;
    c.ems_kib = ems ? 4096 : 0;
    return c;
  }

  // Sixteen looped samples of different lengths, rates and pannings (none at a full side,
  // the middle or surround: every channel takes the general panning loop).
  void start_channels(const Rates& rates = SPREAD_RATES) {
    // 8 000 to 30 500 bytes: all sixteen fit conventional memory too.
    FarPtr source;
    (void)sound::mem_alloc(8000 + 1500 * (CHANNELS - 1), source);
    for (std::uint16_t c = 0; c < CHANNELS; ++c) {
      std::uint16_t length = static_cast<std::uint16_t>(8000 + 1500 * c);
      for (std::uint32_t i = 0; i < length; ++i)
        pc.machine.write8(source.linear() + i, static_cast<std::uint8_t>(i * 7 + c));
      std::uint16_t handle = 0;
      FarPtr address;
      (void)sound::mixer::add_sample(source, sound::mixer::SAMPLE_UNSIGNED_8BIT, length, 1000,
                                     length, 48, sound::LOOP_ON, 1, handle, address);
      handles.push_back(handle);
    }
    (void)sound::mem_free(source);
    (void)sound::mixer::open_channels(CHANNELS);
    for (std::uint16_t c = 0; c < CHANNELS; ++c) {
      (void)sound::mixer::set_sample(c, handles[c]);
      (void)sound::mixer::play_sound(c, rates[c]);
      (void)sound::mixer::set_panning(
          c, static_cast<std::uint16_t>(c < 8 ? 8 + 6 * c : 72 + 6 * (c - 8)));
    }
  }

  Pc pc;
  MachineScope scope;
  std::optional<sound::OfflineOutput> output;
  std::vector<std::uint16_t> handles;
};

// Snapshots of both allocators, taken right before and right after the measured loop.
struct Allocations {
  std::uint64_t host = host_allocations.load();
  std::uint32_t heap_free = heap_mem_avail();
};

void report_growth(benchmark::State& state, const Allocations& before, const Allocations& after) {
  state.counters["host_allocs"] = static_cast<double>(after.host - before.host);
  state.counters["heap_bytes_used"] = static_cast<double>(before.heap_free) - after.heap_free;
}

// One channel over a full mix buffer (1024 stereo frames), store or add. Channel c steps
// (8363 + 3100 c) / 44100 sample bytes a frame: 0 and 1 below a quarter byte, 5 to 11 across
// the half to one byte the release's songs mostly play at, 13 and 15 above one byte.
// Times mix_channel over the whole mix buffer for one channel of a started bench.
void time_mix_channel(benchmark::State& state, std::uint16_t channel) {
  std::uint16_t frames = static_cast<std::uint16_t>(sound::mixer::mixer_state.mix_buffer_size / 4);
  Allocations before;
  for (auto _ : state) {
    (void)sound::mixer::mix_channel(channel, frames);
    benchmark::ClobberMemory();
  }
  Allocations after;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
  report_growth(state, before, after);
}

void BM_MixChannel(benchmark::State& state) {
  Bench bench(false);
  bench.start_channels();
  time_mix_channel(state, static_cast<std::uint16_t>(state.range(0)));
}
BENCHMARK(BM_MixChannel)
    ->Arg(0)
    ->Arg(1)
    ->Arg(5)
    ->Arg(8)
    ->Arg(11)
    ->Arg(13)
    ->Arg(15)
    ->ArgNames({"channel"});

// One channel (15, added to the buffer) over a full mix buffer at steps of more than two
// sample bytes a frame, as a sample played near the highest period the player allows:
// the argument is the step in hundredths of a byte.
void BM_MixChannelLongSteps(benchmark::State& state) {
  Bench bench(false);
  bench.start_channels();
  constexpr std::uint16_t CHANNEL = CHANNELS - 1;
  (void)sound::mixer::set_rate(CHANNEL, static_cast<std::uint32_t>(state.range(0)) * RATE / 100);
  time_mix_channel(state, CHANNEL);
}
BENCHMARK(BM_MixChannelLongSteps)->Arg(220)->Arg(300)->Arg(500)->Arg(800)->ArgNames({"step_x100"});

// Whole timer passes: the card consumes 441 frames, the mixer fills behind it for all 16
// channels and reports ticks (50 a second); samples in EMS (mapped every pass) or not.
void mixer_poll(benchmark::State& state, const Rates& rates) {
  Bench bench(state.range(0) != 0);
  bench.start_channels(rates);
  bench.output->render(RATE);  // warm up: the buffers reach their working size
  Allocations before;
  for (auto _ : state) benchmark::DoNotOptimize(bench.output->render(FRAMES_PER_EVENT).data());
  Allocations after;
  // Counts the page mappings that reach the EMS driver (the cache keeps the rest away), over
  // passes of their own after the timed ones: the counting hook is a dispatch more per call,
  // which the timed passes must not pay.
  struct MapCount {
    Machine& machine;
    FarPtr driver;
    std::uint64_t maps = 0;
  } count{bench.pc.machine, bench.pc.machine.get_vector(0x67)};
  // One pointer captured: the handler stays within std::function's own storage.
  bench.pc.machine.set_vector(0x67, bench.pc.machine.install_native([c = &count](Regs& r) {
    c->maps += r.ah() == 0x44 ? 1 : 0;
    c->machine.call_far(c->driver, r);
  }));
  constexpr int COUNTED_PASSES = 1000;
  for (int i = 0; i < COUNTED_PASSES; ++i) (void)bench.output->render(FRAMES_PER_EVENT);
  bench.pc.machine.set_vector(0x67, count.driver);
  state.counters["ems_maps_per_pass"] =
      static_cast<double>(count.maps) / static_cast<double>(COUNTED_PASSES);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * FRAMES_PER_EVENT *
                          CHANNELS);
  state.counters["passes_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  report_growth(state, before, after);
}
void BM_MixerPoll(benchmark::State& state) {
  mixer_poll(state, SPREAD_RATES);
}
BENCHMARK(BM_MixerPoll)->Arg(1)->Arg(0)->ArgNames({"ems"});

// The same passes with the steps songs mostly play.
void BM_MixerPollSongSteps(benchmark::State& state) {
  mixer_poll(state, SONG_RATES);
}
BENCHMARK(BM_MixerPollSongSteps)->Arg(1)->Arg(0)->ArgNames({"ems"});

}  // namespace

BENCHMARK_MAIN();
