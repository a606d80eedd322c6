// Fuzz harness: DOOR.SYS. Every file gives a record or an error line, never both or neither;
// a record written out again reads back as the same record, and maps into the door's.
#include "door/door_sys.h"

#include <cstdlib>

#include "fuzz/harness.h"

int fuzz_door_sys(std::span<const std::uint8_t> data) {
  const door::DoorSysResult result = door::parse_door_sys(data);
  if (result.info.has_value() == !result.error.empty()) std::abort();
  if (!result.info) return 0;
  const std::string again = door::write_door_sys(*result.info);
  const door::DoorSysResult back = door::parse_door_sys(
      std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
  if (!back.info || !(*back.info == *result.info)) std::abort();
  const door::DropFile drop = door::door_sys_drop(*result.info);
  const door::ExitInfoRecord& record = drop.record;
  if (drop.node == 0 || record.minutes_left == 0 || record.user_name.size() > 35) std::abort();
  // The table's row gives the same.
  const door::DropFileResult row = door::door_sys_drop_file(data);
  if (!row.file || row.file->node != drop.node || row.file->record.image != record.image)
    std::abort();
  return 0;
}
