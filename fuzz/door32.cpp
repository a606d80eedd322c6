// Fuzz harness: DOOR32.SYS. Every file gives a record or an error line, never both or neither;
// a record written back as a host would write it reads back the same; and its drop-file row
// agrees: the door's record exactly when the reader gives one, with minutes to spend and its
// image carrying its fields.
#include "door/door32.h"

#include <cstdlib>
#include <string>

#include "fuzz/harness.h"

int fuzz_door32(std::span<const std::uint8_t> data) {
  const door::Door32Result result = door::parse_door32(data);
  if (result.info.has_value() == !result.error.empty()) std::abort();
  if (result.info) {
    const std::string again = door::write_door32(*result.info);
    const door::Door32Result back = door::parse_door32(
        std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
    if (!back.info || !(*back.info == *result.info)) std::abort();
  }
  const door::DropFileResult row = door::door32_drop_file(data);
  if (row.file.has_value() != result.info.has_value() || row.error != result.error) std::abort();
  if (row.file && (row.file->record.minutes_left == 0 ||
                   row.file->record.image != door::exitinfo_encode(row.file->record)))
    std::abort();
  return 0;
}
