// libFuzzer entry for the door library's readers of host files: the first byte picks the
// reader, the rest is the file. Each must give its answer or its error on any bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "door/display_file.h"
#include "door/door32.h"
#include "door/door_files.h"
#include "door/exitinfo.h"
#include "door/lang.h"
#include "door/node_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> file(data + 1, size - 1);
  switch (data[0] % 7) {
    case 0: {
      door::ExitInfoRecord r;
      door::exitinfo_decode(file, r);
      (void)door::exitinfo_encode(r);
      break;
    }
    case 1:
      (void)door::parse_door32(file);
      break;
    case 2: {
      door::lang.bytes.assign(file.begin(), file.end());
      door::lang.count = door::lang_count_of(file);
      for (std::uint16_t n = 0; n <= 40; ++n) (void)door::lang_text(n);
      door::lang.count = 0xFFFF;
      (void)door::lang_text(0xFFFF);
      door::lang_close();
      break;
    }
    case 3: {
      std::array<std::uint8_t, door::LIMITS_RECORD_SIZE> best{};
      (void)door::find_limits(file, file.empty() ? 0 : file[0], best);
      break;
    }
    case 4:
      (void)door::parse_paging_mode(file);
      break;
    case 5: {
      door::PageCounter c;
      (void)door::count_page(file, c, static_cast<std::uint16_t>(size % 300));
      break;
    }
    default:
      (void)door::text_lines(file);
      break;
  }
  return 0;
}
