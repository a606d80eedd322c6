// Fuzz harness: DORINFOn.DEF. Every file gives a record or an error line naming the file,
// never both or neither; a record written out again reads back as the same record, and maps
// into the door's.
#include "door/dorinfo.h"

#include <cstdlib>

#include "fuzz/harness.h"

int fuzz_dorinfo(std::span<const std::uint8_t> data) {
  const door::DorinfoResult result = door::parse_dorinfo(data, "DORINFO4.DEF");
  if (result.info.has_value() == !result.error.empty()) std::abort();
  if (!result.info) {
    if (!result.error.starts_with("DORINFO4.DEF ")) std::abort();
    return 0;
  }
  if (result.info->node != 4) std::abort();
  const std::string again = door::write_dorinfo(*result.info);
  const door::DorinfoResult back = door::parse_dorinfo(
      std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()), "DORINFO4.DEF");
  if (!back.info || !(*back.info == *result.info)) std::abort();
  const door::DropFile drop = door::dorinfo_drop(*result.info);
  const door::ExitInfoRecord& record = drop.record;
  if (drop.node != 4 || record.minutes_left == 0 || record.user_name.size() > 35) std::abort();
  const door::DropFileResult row = door::dorinfo_drop_file(data, "DORINFO4.DEF");
  if (!row.file || row.file->node != 4 || row.file->record.image != record.image) std::abort();
  return 0;
}
