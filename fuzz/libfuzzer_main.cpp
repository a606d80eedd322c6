// libFuzzer's entry for one harness; the build names it with QUERN_FUZZ_HARNESS.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/harness.h"

int QUERN_FUZZ_HARNESS(std::span<const std::uint8_t> data);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QUERN_FUZZ_HARNESS({data, size});
}
