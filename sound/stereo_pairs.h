// Stereo mixing looks a sample byte up once: in a table of both sides' 16-bit values packed
// in 32 bits (left in the low half, right in the high half, as they lie in the mix buffer),
// built from volume-table rows and kept while the rows stay the same.
#pragma once

#include <cstdint>

namespace sound::mixer {

// The table for a channel whose left side takes `left_row` and right side `right_row`
// (null: that side gets 0; `negate_right`: the right side is the negated row, surround).
// Valid until the next call or the next forget_stereo_pairs().
const std::uint32_t* stereo_pairs(const std::int16_t* left_row, const std::int16_t* right_row,
                                  bool negate_right);
// The volume tables were rebuilt or moved: no kept table may be used again.
void forget_stereo_pairs();

}  // namespace sound::mixer
