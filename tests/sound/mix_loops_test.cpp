// The vector mixing loops against the scalar ones: the same output to the bit and the same
// end position, for every placement, store and add, any frame count, forward and backward
// steps, accumulators that wrap; and whole passes of the mixer with either form.
#include "sound/mix_loops.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "mixer_rig.h"
#include "sound/mix_loops_avx2.h"
#include "sound/mix_loops_avx512.h"
#include "sound/mix_loops_sse2.h"
#include "sound/stereo_pairs.h"

namespace {

using namespace sound;
using namespace sound::mixer;

#if QUERN_MIX_SSE2
struct Inputs {
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(0x20000);
  std::vector<std::int16_t> left = std::vector<std::int16_t>(256),
                            right = std::vector<std::int16_t>(256);
  std::vector<std::int16_t> start;  // the accumulators before the loop
};

Inputs random_inputs(std::mt19937& rng) {
  Inputs in;
  for (auto& b : in.data) b = static_cast<std::uint8_t>(rng());
  // Full-range rows, so that adding wraps the 16-bit accumulators now and then.
  for (auto& v : in.left) v = static_cast<std::int16_t>(rng());
  for (auto& v : in.right) v = static_cast<std::int16_t>(rng());
  in.start.resize(2 * 64);
  for (auto& v : in.start) v = static_cast<std::int16_t>(rng());
  return in;
}

TEST(MixLoops, VectorFormMatchesTheScalarLoops) {
  std::mt19937 rng(1994);
  const std::uint32_t steps[] = {0x10000, 0x8000, 0x2F3A1, 0x00C01, 0u - 0x18000u, 0u - 0x10000u};
  for (int round = 0; round < 8; ++round) {
    const Inputs in = random_inputs(rng);
    for (std::uint32_t frames = 0; frames <= 37; ++frames) {
      for (std::uint32_t step : steps) {
        const std::uint32_t position = 0x8000'1234u;  // backward steps stay inside the data
        for (int add = 0; add < 2; ++add) {
          for (std::size_t p = 0; p < PLACEMENTS; ++p) {
            const auto placement = static_cast<Placement>(p);
            const bool mono = placement == Placement::mono;
            std::vector<std::int16_t> scalar = in.start, vector = in.start;
            const std::uint32_t scalar_end =
                MIX_LOOPS[p][add](in.data.data(), position, step, scalar.data(), frames,
                                  in.left.data(), in.right.data());
            std::uint32_t vector_end = 0;
            if (mono) {
              vector_end = MONO_LOOPS[add](in.data.data(), position, step, vector.data(), frames,
                                           in.left.data());
            } else {
              const std::int16_t* l = in.left.data();
              const std::uint32_t* pairs =
                  placement == Placement::left       ? stereo_pairs(l, nullptr, false)
                  : placement == Placement::right    ? stereo_pairs(nullptr, l, false)
                  : placement == Placement::middle   ? stereo_pairs(l, l, false)
                  : placement == Placement::surround ? stereo_pairs(l, l, true)
                                                     : stereo_pairs(l, in.right.data(), false);
              vector_end =
                  PAIR_LOOPS[add](in.data.data(), position, step, vector.data(), frames, pairs);
            }
            ASSERT_EQ(vector_end, scalar_end) << "placement " << p << " frames " << frames;
            ASSERT_EQ(vector, scalar)
                << "placement " << p << " add " << add << " frames " << frames << " step " << step;
          }
        }
      }
    }
    forget_stereo_pairs();  // the next round's rows live at the same addresses
  }
}

// The wide forms the processor has, each held to the scalar loop.
struct WideForm {
  const char* name;
  const PairLoop* loops;
};
std::vector<WideForm> wide_forms() {
  std::vector<WideForm> forms;
  for (const WideForm& f :
       {WideForm{"AVX-512", avx512_pair_loops()}, WideForm{"AVX2", avx2_pair_loops()}})
    if (f.loops != nullptr) forms.push_back(f);
  return forms;
}

// Runs the scalar general-panning loop and one wide loop from the same accumulators; both
// must leave the same buffer and end position.
void expect_same_as_scalar(const WideForm& form, const std::uint8_t* data,
                           const std::uint32_t* pairs, const Inputs& in, std::uint32_t position,
                           std::uint32_t step, std::uint32_t frames, int add, std::mt19937& rng) {
  std::vector<std::int16_t> start(2 * std::size_t{frames} + 16);
  for (auto& v : start) v = static_cast<std::int16_t>(rng());
  std::vector<std::int16_t> scalar = start, vector = start;
  const MixLoop scalar_loop = MIX_LOOPS[static_cast<std::size_t>(Placement::general)][add];
  const std::uint32_t scalar_end =
      scalar_loop(data, position, step, scalar.data(), frames, in.left.data(), in.right.data());
  const std::uint32_t vector_end =
      form.loops[add](data, position, step, vector.data(), frames, pairs);
  EXPECT_EQ(vector_end, scalar_end) << form.name << std::hex << " position " << position << " step "
                                    << step << std::dec << " frames " << frames;
  EXPECT_EQ(vector, scalar) << form.name << std::hex << " position " << position << " step " << step
                            << std::dec << " frames " << frames << " add " << add;
}

// The wide loops take groups of frames from a window of the sample: the AVX-512 loop 32
// frames from 64 bytes, the AVX2 loop short steps through the pairs of eight bytes, in groups
// of 16 or 32 frames by the step, or, from just under half a byte a frame to two thirds, of
// sixteen bytes that slide on by eight and are taken back inside the run at its far end.
// Longer steps, runs over fewer bytes than their window and runs that cross the 32-bit wrap
// of the position (forward or backward) it looks up frame by frame, and the frames after the
// last whole group go the SSE2 way; all of it must come out as the scalar loop has it.
TEST(MixLoops, WidePairLoopsMatchTheScalarLoop) {
  const std::vector<WideForm> forms = wide_forms();
  if (forms.empty()) GTEST_SKIP() << "no wide pair loops on this processor";
  std::mt19937 rng(2026);
  struct Case {
    std::uint32_t position, step;
  };
  const Case cases[] = {
      // forward, at and around the steps where the group sizes change and one byte
      {0x0000'0000u, 0x10000},
      {0x1234'5678u, 0x8000},
      {0x0300'0000u, 0x00C01},
      {0x0300'9000u, 0x00300},
      {0x0400'0000u, 0x039CE},
      {0x0400'FFFFu, 0x039CF},
      {0x0500'0001u, 0x07777},
      {0x0500'8000u, 0x07778},
      {0x0600'0000u, 0x0FFFF},
      {0x0600'0000u, 0x10001},
      // forward, through the sliding window: half a byte to one byte a frame
      {0x0700'0000u, 0x08000},
      {0x0700'7FFFu, 0x0A3D7},
      {0x0700'FFFFu, 0x0C000},
      {0x0700'0001u, 0x0F5C3},
      {0x0700'FFFFu, 0x10000},
      {0x0800'0000u, 0x0AAAA},
      {0x0800'FFFFu, 0x0AAAB},
      // forward, more than one byte a frame, up to beyond the AVX-512 window
      {0x0100'FFFFu, 0x1F800},
      {0x0100'0000u, 0x20800},
      {0x0100'0000u, 0x21100},
      {0x0100'0000u, 0x24000},
      {0x0200'0001u, 0x2F3A1},
      {0x0000'1234u, 0x0123'4567u},
      // across the 32-bit wrap, forward and backward
      {0xFFF0'8000u, 0x10000},
      {0xFFFF'F000u, 0x00C01},
      {0xFFF8'0000u, 0x02000},
      {0x0008'0000u, 0u - 0x10000u},
      {0x0002'4000u, 0u - 0x01000u},
      // backward
      {0x8000'1234u, 0u - 0x18000u},
      {0x8000'0000u, 0u - 0x10000u},
      {0x001E'8000u, 0u - 0x10000u},
      {0x4000'0000u, 0u - 0x3F000u},
      {0x4000'7000u, 0u - 0x07778u},
      {0x4000'FFFFu, 0u - 0x0A3D7u},
      {0x4000'0000u, 0u - 0x0C000u},
      {0x4000'8001u, 0u - 0x0FFFFu},
      {0x4000'8001u, 0u - 0x0AAAAu},
      {0x4000'7000u, 0u - 0x039CEu},
      {0x5000'0000u, 0u - 0x00C01u},
  };
  const Inputs in = random_inputs(rng);
  const std::uint32_t* pairs = stereo_pairs(in.left.data(), in.right.data(), false);
  for (const WideForm& form : forms)
    for (const Case& c : cases)
      for (std::uint32_t frames :
           {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 64u, 95u, 200u, 1023u})
        for (int add = 0; add < 2; ++add)
          expect_same_as_scalar(form, in.data.data(), pairs, in, c.position, c.step, frames, add,
                                rng);
  forget_stereo_pairs();
}

// One readable page between two unreadable ones: a read past either end of it faults.
class GuardedPage {
 public:
  GuardedPage()
      : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
        map_(mmap(nullptr, 3 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {
    if (map_ == MAP_FAILED) return;
    auto* const pages = static_cast<std::uint8_t*>(map_);
    guarded_ = mprotect(pages, size_, PROT_NONE) == 0 &&
               mprotect(pages + 2 * size_, size_, PROT_NONE) == 0;
  }
  ~GuardedPage() {
    if (map_ != MAP_FAILED) munmap(map_, 3 * size_);
  }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  bool ok() const { return guarded_; }
  std::size_t size() const { return size_; }
  std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(map_) + size_; }

 private:
  std::size_t size_;
  void* map_;
  bool guarded_ = false;
};

// A run that plays a sample to its very last byte, or down to its very first, reads nothing
// beyond them: the sample's bytes are placed against an unreadable page, after them or
// before them, so that any wider read faults.
TEST(MixLoops, WidePairLoopsReadNoByteBeyondTheRun) {
  const std::vector<WideForm> forms = wide_forms();
  if (forms.empty()) GTEST_SKIP() << "no wide pair loops on this processor";
  const GuardedPage guarded;
  ASSERT_TRUE(guarded.ok());
  const std::size_t page = guarded.size();
  std::uint8_t* const readable = guarded.bytes();

  std::mt19937 rng(1990);
  const Inputs in = random_inputs(rng);
  for (std::size_t i = 0; i < page; ++i) readable[i] = static_cast<std::uint8_t>(rng());
  const std::uint32_t* pairs = stereo_pairs(in.left.data(), in.right.data(), false);
  for (const WideForm& form : forms) {
    for (std::uint32_t step :
         {0x00C01u, 0x039CEu, 0x07778u, 0x0A3D7u, 0x0C000u, 0x0FFFFu, 0x10000u, 0x1F800u}) {
      for (std::uint32_t frames : {8u, 9u, 16u, 17u, 31u, 32u, 33u, 100u, 257u}) {
        for (std::uint32_t fraction : {0x0000u, 0x8000u, 0xFFFFu}) {
          for (int add = 0; add < 2; ++add) {
            // Forward from the first byte: the last frame reads the page's last byte.
            const std::uint64_t reach = std::uint64_t{frames - 1} * step + fraction;
            if ((reach >> 16) >= page) continue;
            const std::uint32_t last = static_cast<std::uint32_t>(reach >> 16);
            const std::uint8_t* data = readable + page - 1 - last;
            expect_same_as_scalar(form, data, pairs, in, fraction, step, frames, add, rng);
            // Backward from that last byte: the last frame reads the page's first byte.
            const std::uint32_t from = static_cast<std::uint32_t>(reach);
            expect_same_as_scalar(form, readable, pairs, in, from, 0u - step, frames, add, rng);
          }
        }
      }
    }
  }
  forget_stereo_pairs();
}

// A channel's rows in the real volume tables, and what the formed loops take for them.
struct FormedChannel {
  Placement placement;
  std::uint32_t left, right;  // row indices (one-row placements take `left`)
};

FormedSides sides_of(const FormedChannel& c, const std::int16_t* table) {
  const VolumeRowForms& f = volume_row_forms;
  const std::uint16_t l = f.multiplier[c.left], r = f.multiplier[c.right];
  const std::int16_t* one = table + 256 * c.left;
  const std::int16_t* other = table + 256 * c.right;
  switch (c.placement) {
    case Placement::left:
      return {l, 0, f.shift, false, one, nullptr};
    case Placement::right:
      return {0, l, f.shift, false, nullptr, one};
    case Placement::middle:
      return {l, l, f.shift, false, one, one};
    case Placement::surround:
      return {l, l, f.shift, true, one, one};
    default:
      return {l, r, f.shift, false, one, other};
  }
}

// The formed loop and the scalar loop of the channel's placement, from the same accumulators.
void expect_formed_as_scalar(const FormedPairLoop* formed, const FormedChannel& c,
                             const std::int16_t* table, const std::uint8_t* data,
                             std::uint32_t position, std::uint32_t step, std::uint32_t frames,
                             int add, std::mt19937& rng) {
  std::vector<std::int16_t> start(2 * std::size_t{frames} + 16);
  for (auto& v : start) v = static_cast<std::int16_t>(rng());
  std::vector<std::int16_t> scalar = start, vector = start;
  const std::int16_t* l = table + 256 * c.left;
  const std::int16_t* r = table + 256 * c.right;
  const std::uint32_t scalar_end = MIX_LOOPS[static_cast<std::size_t>(c.placement)][add](
      data, position, step, scalar.data(), frames, l, r);
  const std::uint32_t vector_end =
      formed[add](data, position, step, vector.data(), frames, sides_of(c, table));
  EXPECT_EQ(vector_end, scalar_end) << std::hex << "position " << position << " step " << step
                                    << std::dec << " frames " << frames;
  EXPECT_EQ(vector, scalar) << std::hex << "position " << position << " step " << step << std::dec
                            << " frames " << frames << " add " << add << " placement "
                            << static_cast<int>(c.placement) << " rows " << c.left << "/"
                            << c.right;
}

const std::int16_t* volume_rows(MixerRig& rig) {
  return reinterpret_cast<const std::int16_t*>(rig.machine->host_ptr(mixer_state.volume_table));
}

// The formed loops compute each frame's values from its sample byte in the table's closed
// form, sixteen frames at a time, their halves' bytes shuffled out of sixteen-byte windows
// (spread halves up to 15/11 byte a frame, split ones up to 15/7), and hand shorter steps,
// longer ones, short runs and runs across the position's wrap to the pair table. Over real
// tables of either output width and several channel counts, every placement, both
// directions and the steps around each limit, they must give the scalar loops' output.
TEST(MixLoops, FormedPairLoopsMatchTheScalarLoops) {
  const FormedPairLoop* formed = avx2_formed_pair_loops();
  if (formed == nullptr) GTEST_SKIP() << "no AVX2 on this processor";
  struct Table {
    std::uint16_t mode, channels;
  };
  const std::uint32_t steps[] = {
      0x039CE, 0x039CF, 0x07777, 0x0AAAB, 0x10000, 0x15D17, 0x15D18,  // around 15/11 byte
      0x1FFFF, 0x22492, 0x22493, 0x24000,                             // around 15/7 byte
      0x30000, 0x50001, 0x7FFFF, 0xFFFFF,                             // 3 to 16 bytes
  };
  const FormedChannel channels[] = {
      {Placement::general, 32, 20}, {Placement::general, 7, 31}, {Placement::left, 32, 32},
      {Placement::right, 17, 17},   {Placement::middle, 1, 1},   {Placement::surround, 32, 32},
      {Placement::general, 0, 32},
  };
  std::mt19937 rng(1993);
  std::vector<std::uint8_t> data(0x20000);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  data[0x4000] = 0;  // the extremes of the byte range, d = -128 and +127
  data[0x4001] = 255;
  for (Table t : {Table{MODE_STEREO | MODE_16BIT, 2}, Table{MODE_STEREO | MODE_16BIT, 7},
                  Table{MODE_STEREO | MODE_16BIT, 32}, Table{MODE_STEREO | MODE_16BIT, 300},
                  Table{MODE_STEREO | MODE_8BIT, 1}, Table{MODE_STEREO | MODE_8BIT, 16}}) {
    MixerRig rig(t.mode);
    ASSERT_EQ(open_channels(t.channels), 0);
    ASSERT_TRUE(volume_row_forms.valid);
    const std::int16_t* table = volume_rows(rig);
    for (const FormedChannel& c : channels)
      for (std::uint32_t step : steps)
        for (std::uint32_t position : {0x3FF0'0000u, 0x4000'8001u, 0x4000'FFFFu})
          for (std::uint32_t frames : {15u, 16u, 17u, 31u, 48u, 100u, 1023u})
            for (int add = 0; add < 2; ++add) {
              expect_formed_as_scalar(formed, c, table, data.data(), position, step, frames, add,
                                      rng);
              expect_formed_as_scalar(formed, c, table, data.data(), position, 0u - step, frames,
                                      add, rng);
            }
    // Across the 32-bit wrap of the position, and runs over fewer than sixteen bytes.
    for (std::uint32_t position : {0xFFF8'0000u, 0x0004'0000u, 0x0000'8000u})
      for (std::uint32_t step : {0x0C000u, 0x1F000u})
        for (std::uint32_t frames : {16u, 20u, 64u})
          for (std::uint32_t s : {step, 0u - step})
            expect_formed_as_scalar(formed, channels[0], table, data.data(), position, s, frames, 1,
                                    rng);
    forget_stereo_pairs();
  }
}

// As the pair loops, the formed loops read no byte beyond the run, forward to the page's
// last byte or backward to its first, against unreadable pages either side.
TEST(MixLoops, FormedPairLoopsReadNoByteBeyondTheRun) {
  const FormedPairLoop* formed = avx2_formed_pair_loops();
  if (formed == nullptr) GTEST_SKIP() << "no AVX2 on this processor";
  const GuardedPage guarded;
  ASSERT_TRUE(guarded.ok());
  const std::size_t page = guarded.size();
  std::uint8_t* const readable = guarded.bytes();
  std::mt19937 rng(1991);
  for (std::size_t i = 0; i < page; ++i) readable[i] = static_cast<std::uint8_t>(rng());

  MixerRig rig(MODE_STEREO | MODE_16BIT);
  ASSERT_EQ(open_channels(16), 0);
  const std::int16_t* table = volume_rows(rig);
  const FormedChannel c{Placement::general, 32, 11};
  for (std::uint32_t step : {0x039CFu, 0x0A3D7u, 0x10000u, 0x15D17u, 0x15D18u, 0x22492u, 0x22493u,
                             0x30000u, 0x50001u, 0x7FFFFu}) {
    for (std::uint32_t frames : {16u, 17u, 31u, 32u, 33u, 100u, 257u}) {
      for (std::uint32_t fraction : {0x0000u, 0x8000u, 0xFFFFu}) {
        for (int add = 0; add < 2; ++add) {
          const std::uint64_t reach = std::uint64_t{frames - 1} * step + fraction;
          if ((reach >> 16) >= page) continue;
          const std::uint32_t last = static_cast<std::uint32_t>(reach >> 16);
          expect_formed_as_scalar(formed, c, table, readable + page - 1 - last, fraction, step,
                                  frames, add, rng);
          expect_formed_as_scalar(formed, c, table, readable, static_cast<std::uint32_t>(reach),
                                  0u - step, frames, add, rng);
        }
      }
    }
  }
  forget_stereo_pairs();
}
#endif

// Whole mixer passes over channels in every placement, looped forward and ping-pong, with
// volumes changing between pieces: the vector and scalar forms fill the same mix buffer.
TEST(MixLoops, MixerGivesTheSameBufferWithEitherForm) {
  for (const std::uint16_t mode :
       {MODE_STEREO | MODE_16BIT, MODE_MONO | MODE_16BIT, MODE_STEREO | MODE_8BIT}) {
    std::vector<std::vector<std::int16_t>> buffers;
    for (const bool vector : {true, false}) {
      mix_vector_loops = vector;
      MixerRig rig(mode);
      std::mt19937 rng(7);
      constexpr std::uint16_t CHANNELS = 7;
      ASSERT_EQ(open_channels(CHANNELS), 0);
      std::vector<std::uint8_t> bytes(3000);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
      const std::uint16_t pans[CHANNELS] = {PAN_LEFT, PAN_RIGHT, PAN_MIDDLE, PAN_SURROUND,
                                            13,       101,       64};
      for (std::uint16_t c = 0; c < CHANNELS; ++c) {
        const std::uint8_t loop = c % 2 == 0 ? LOOP_ON : LOOP_ON | LOOP_BIDI;
        rig.start(c, rig.add(bytes, static_cast<std::uint16_t>(100 * c), 2900, loop),
                  11025u + 7919u * c);
        ASSERT_EQ(set_panning(c, pans[c]), 0);
      }
      std::vector<std::int16_t> all;
      for (int piece = 0; piece < 40; ++piece) {
        for (std::uint16_t c = 0; c < CHANNELS; ++c)
          ASSERT_EQ(set_volume(c, static_cast<std::uint8_t>((piece * 5 + c * 9) % 65)), 0);
        const auto mixed = rig.mix(static_cast<std::uint16_t>(97 + piece * 11));
        all.insert(all.end(), mixed.begin(), mixed.end());
      }
      buffers.push_back(std::move(all));
    }
    mix_vector_loops = true;
    EXPECT_EQ(buffers[0], buffers[1]) << "mode " << mode;
  }
}

}  // namespace
