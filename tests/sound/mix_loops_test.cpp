// The vector mixing loops against the scalar ones: the same output to the bit and the same
// end position, for every placement, store and add, any frame count, forward and backward
// steps, accumulators that wrap; and whole passes of the mixer with either form.
#include "sound/mix_loops.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mixer_rig.h"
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

// The AVX-512 loops take 32 frames at a time from a 64-byte window of the sample: groups that
// span more (steps of two bytes and up), that cross the 32-bit wrap of the position (forward
// or backward), and the frames left after the last whole group go the SSE2 way; all of it
// must come out as the scalar loop has it.
TEST(MixLoops, WidePairLoopsMatchTheScalarLoop) {
  const PairLoop* wide = avx512_pair_loops();
  if (wide == nullptr) GTEST_SKIP() << "no AVX-512 byte permutes on this processor";
  std::mt19937 rng(2026);
  struct Case {
    std::uint32_t position, step;
  };
  const Case cases[] = {
      {0x0000'0000u, 0x10000},       {0x1234'5678u, 0x8000},        {0x0100'FFFFu, 0x1F800},
      {0x0100'0000u, 0x20800},       {0x0100'0000u, 0x21100},       {0x0100'0000u, 0x24000},
      {0x0200'0001u, 0x2F3A1},       {0x0300'0000u, 0x00C01},       {0xFFF0'8000u, 0x10000},
      {0xFFFF'F000u, 0x00C01},       {0x8000'1234u, 0u - 0x18000u}, {0x8000'0000u, 0u - 0x10000u},
      {0x0008'0000u, 0u - 0x10000u}, {0x001E'8000u, 0u - 0x10000u}, {0x4000'0000u, 0u - 0x3F000u},
  };
  const Inputs in = random_inputs(rng);
  const std::uint32_t* pairs = stereo_pairs(in.left.data(), in.right.data(), false);
  const MixLoop* scalar_loops = MIX_LOOPS[static_cast<std::size_t>(Placement::general)].data();
  for (const Case& c : cases) {
    for (std::uint32_t frames : {31u, 32u, 33u, 64u, 95u, 200u}) {
      for (int add = 0; add < 2; ++add) {
        std::vector<std::int16_t> start(2 * 200);
        for (auto& v : start) v = static_cast<std::int16_t>(rng());
        std::vector<std::int16_t> scalar = start, vector = start;
        const std::uint32_t scalar_end =
            scalar_loops[add](in.data.data(), c.position, c.step, scalar.data(), frames,
                              in.left.data(), in.right.data());
        const std::uint32_t vector_end =
            wide[add](in.data.data(), c.position, c.step, vector.data(), frames, pairs);
        ASSERT_EQ(vector_end, scalar_end) << std::hex << c.position << " step " << c.step;
        ASSERT_EQ(vector, scalar) << std::hex << c.position << " step " << c.step << std::dec
                                  << " frames " << frames << " add " << add;
      }
    }
  }
  forget_stereo_pairs();
}
#endif

// Whole mixer passes over channels in every placement, looped forward and ping-pong, with
// volumes changing between pieces: the vector and scalar forms fill the same mix buffer.
TEST(MixLoops, MixerGivesTheSameBufferWithEitherForm) {
  for (const std::uint16_t mode : {MODE_STEREO | MODE_16BIT, MODE_MONO | MODE_16BIT}) {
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
