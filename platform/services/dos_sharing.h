// DOS sharing modes enforced between processes with host file locks, so two programs on two
// nodes that share one folder see each other's deny modes. Every DOS open holds shared
// (read) open-file-description locks on four bytes far beyond any data of the file itself:
//
//   SHARE_BASE + 0  the opener reads          SHARE_BASE + 2  the opener denies reading
//   SHARE_BASE + 1  the opener writes         SHARE_BASE + 3  the opener denies writing
//
// An open takes its own bytes first and then looks for other holders of the bytes it
// conflicts with (reading against "denies reading", denying writes against "writes", ...), so
// of two conflicting opens the later always sees the earlier; two that race may both be
// refused, never both admitted. The locks live on a descriptor of their own per open and go
// with its close, also when a process dies. Compatibility mode counts as deny none.
//
// Record locks (function 5Ch) are exclusive locks of the same descriptor on the file's own
// bytes; a read or write through another open that touches a locked range is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

constexpr std::int64_t SHARE_BASE = 0x7FFF'FFFF'0000'0000;

enum class DosSharing : std::uint8_t {
  compatibility = 0,
  deny_all = 1,
  deny_write = 2,
  deny_read = 3,
  deny_none = 4,
};

// The locks of one open file; closing it (or destroying it) lets them go.
class ShareLock {
 public:
  ShareLock() = default;
  ShareLock(int fd, bool writable) : fd_(fd), writable_(writable) {}
  ShareLock(ShareLock&& other) noexcept { *this = std::move(other); }
  ShareLock& operator=(ShareLock&& other) noexcept;
  ShareLock(const ShareLock&) = delete;
  ShareLock& operator=(const ShareLock&) = delete;
  ~ShareLock();

  // Function 5Ch on [offset, offset + length): false when another open holds any of it (lock)
  // or when the range was not locked this way (unlock).
  bool lock_range(std::uint32_t offset, std::uint32_t length);
  bool unlock_range(std::uint32_t offset, std::uint32_t length);
  // Whether another open holds a record lock on part of the range.
  bool range_locked_by_others(std::uint32_t offset, std::uint32_t length) const;

 private:
  int fd_ = -1;
  bool writable_ = false;  // exclusive locks need a descriptor open for writing
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;  // locked: offset, length
};

// Takes the locks for an open with DOS access 0-2 and the given sharing mode. False: another
// open conflicts (a sharing violation). A file the host lets nobody read cannot carry locks and
// is opened without them.
bool share_acquire(const std::filesystem::path& file, std::uint8_t access, DosSharing sharing,
                   ShareLock& lock);
// Whether any program holds the file open (deleting or renaming it is then refused).
bool share_in_use(const std::filesystem::path& file);
