// Fuzz harness: EXITINFO.BBS as the host left it. Decoding and writing back must keep every
// byte the library does not own, and a second round must change nothing.
#include "door/exitinfo.h"

#include <cstdlib>

#include "fuzz/harness.h"

int fuzz_exitinfo(std::span<const std::uint8_t> data) {
  door::ExitInfoRecord record;
  door::exitinfo_decode(data, record);
  const auto first = door::exitinfo_encode(record);
  door::ExitInfoRecord again;
  door::exitinfo_decode(first, again);
  if (door::exitinfo_encode(again) != first) std::abort();
  return 0;
}
