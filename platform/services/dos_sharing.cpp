// Sharing modes on host locks; see dos_sharing.h.
#include "platform/services/dos_sharing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

#ifdef __EMSCRIPTEN__
// A page's in-memory file system keeps no locks (a set succeeds, a look finds none) and one
// program is all that ever opens its files: every open is admitted.
constexpr int SET_LOCK = F_SETLK, GET_LOCK = F_GETLK;
#else
constexpr int SET_LOCK = F_OFD_SETLK, GET_LOCK = F_OFD_GETLK;
#endif

constexpr std::int64_t READS = 0;
constexpr std::int64_t WRITES = 1;
constexpr std::int64_t DENIES_READ = 2;
constexpr std::int64_t DENIES_WRITE = 3;
constexpr std::int64_t SHARE_BYTES = 4;

bool lock_byte(int fd, std::int64_t which) {
  struct flock l {};
  l.l_type = F_RDLCK;
  l.l_whence = SEEK_SET;
  l.l_start = SHARE_BASE + which;
  l.l_len = 1;
  return fcntl(fd, SET_LOCK, &l) == 0;
}

// Whether an open file description other than fd's holds a lock in the range.
bool held_by_others(int fd, std::int64_t which, std::int64_t count = 1) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = SHARE_BASE + which;
  l.l_len = count;
  if (fcntl(fd, GET_LOCK, &l) != 0) return false;
  return l.l_type != F_UNLCK;
}

}  // namespace

ShareLock& ShareLock::operator=(ShareLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    writable_ = other.writable_;
    ranges_ = std::move(other.ranges_);
  }
  return *this;
}

ShareLock::~ShareLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool share_acquire(const std::filesystem::path& file, std::uint8_t access, DosSharing sharing,
                   ShareLock& lock) {
  // Read-write when the host allows, so record locks can be exclusive; a file nobody may
  // write needs no lock against writers.
  bool writable = true;
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    writable = false;
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    lock = ShareLock();
    return true;
  }
  ShareLock held(fd, writable);
  bool reads = access == 0 || access == 2;
  bool writes = access == 1 || access == 2;
  bool denies_read = sharing == DosSharing::deny_all || sharing == DosSharing::deny_read;
  bool denies_write = sharing == DosSharing::deny_all || sharing == DosSharing::deny_write;
  const std::array<std::pair<bool, std::int64_t>, 4> mine = {{
      {reads, READS},
      {writes, WRITES},
      {denies_read, DENIES_READ},
      {denies_write, DENIES_WRITE},
  }};
  for (const auto& [on, which] : mine)
    if (on && !lock_byte(fd, which)) return false;
  if ((reads && held_by_others(fd, DENIES_READ)) || (writes && held_by_others(fd, DENIES_WRITE)) ||
      (denies_read && held_by_others(fd, READS)) || (denies_write && held_by_others(fd, WRITES)))
    return false;
  lock = std::move(held);
  return true;
}

namespace {
bool set_range(int fd, short type, std::uint32_t offset, std::uint32_t length) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = offset;
  l.l_len = length;
  return fcntl(fd, SET_LOCK, &l) == 0;
}
}  // namespace

bool ShareLock::lock_range(std::uint32_t offset, std::uint32_t length) {
  if (fd_ < 0 || length == 0) return fd_ < 0;
  if (range_locked_by_others(offset, length)) return false;
  if (!set_range(fd_, writable_ ? F_WRLCK : F_RDLCK, offset, length)) return false;
  ranges_.emplace_back(offset, length);
  return true;
}

// As DOS has it, an unlock names exactly a range that was locked.
bool ShareLock::unlock_range(std::uint32_t offset, std::uint32_t length) {
  if (fd_ < 0) return true;
  auto it = std::find(ranges_.begin(), ranges_.end(), std::make_pair(offset, length));
  if (it == ranges_.end()) return false;
  ranges_.erase(it);
  set_range(fd_, F_UNLCK, offset, length);
  for (const auto& [o, n] : ranges_)  // what overlapped the released range stays locked
    set_range(fd_, writable_ ? F_WRLCK : F_RDLCK, o, n);
  return true;
}

bool ShareLock::range_locked_by_others(std::uint32_t offset, std::uint32_t length) const {
  if (fd_ < 0 || length == 0) return false;
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = offset;
  l.l_len = length;
  if (fcntl(fd_, GET_LOCK, &l) != 0) return false;
  return l.l_type != F_UNLCK;
}

bool share_in_use(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool used = held_by_others(fd, READS, SHARE_BYTES);
  ::close(fd);
  return used;
}
