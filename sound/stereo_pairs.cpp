// Kept stereo pair tables; see stereo_pairs.h. A small direct-mapped cache: a song plays a
// handful of volume and panning pairs at a time, and rebuilding one costs 256 entries.
#include "sound/stereo_pairs.h"

#include <array>
#include <cstddef>

namespace sound::mixer {

namespace {

constexpr std::size_t KEPT_TABLES = 64;
constexpr std::size_t ROW_BYTES = 256 * sizeof(std::int16_t);

// What each kept table was built from. The keys sit apart from the tables: forgetting them
// all touches one small array, and a table's memory is touched only once a channel needs it.
struct KeptKey {
  const std::int16_t* left = nullptr;
  const std::int16_t* right = nullptr;
  bool negate_right = false;
  bool valid = false;
};

std::array<KeptKey, KEPT_TABLES> kept;
std::array<std::array<std::uint32_t, 256>, KEPT_TABLES> kept_pairs;

std::size_t slot_of(const std::int16_t* left, const std::int16_t* right, bool negate_right) {
  const auto l = reinterpret_cast<std::uintptr_t>(left) / ROW_BYTES;
  const auto r = reinterpret_cast<std::uintptr_t>(right) / ROW_BYTES;
  return (l * 37 + r * 11 + (negate_right ? 5 : 0)) % KEPT_TABLES;
}

std::uint32_t half(std::int16_t v) {
  return static_cast<std::uint16_t>(v);
}

}  // namespace

const std::uint32_t* stereo_pairs(const std::int16_t* left_row, const std::int16_t* right_row,
                                  bool negate_right) {
  const std::size_t slot = slot_of(left_row, right_row, negate_right);
  KeptKey& t = kept[slot];
  std::array<std::uint32_t, 256>& pairs = kept_pairs[slot];
  if (t.valid && t.left == left_row && t.right == right_row && t.negate_right == negate_right)
    return pairs.data();
  for (std::size_t b = 0; b < 256; ++b) {
    const std::int16_t l = left_row != nullptr ? left_row[b] : 0;
    std::int16_t r = right_row != nullptr ? right_row[b] : 0;
    if (negate_right) r = static_cast<std::int16_t>(-r);
    pairs[b] = half(l) | half(r) << 16;
  }
  t.left = left_row;
  t.right = right_row;
  t.negate_right = negate_right;
  t.valid = true;
  return pairs.data();
}

void forget_stereo_pairs() {
  for (KeptKey& t : kept) t.valid = false;
}

}  // namespace sound::mixer
