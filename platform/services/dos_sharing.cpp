// Sharing modes on host locks; see dos_sharing.h.
#include "platform/services/dos_sharing.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace {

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
  return fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Whether an open file description other than fd's holds a lock in the range.
bool held_by_others(int fd, std::int64_t which, std::int64_t count = 1) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = SHARE_BASE + which;
  l.l_len = count;
  if (fcntl(fd, F_OFD_GETLK, &l) != 0) return false;
  return l.l_type != F_UNLCK;
}

}  // namespace

ShareLock& ShareLock::operator=(ShareLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

ShareLock::~ShareLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool share_acquire(const std::filesystem::path& file, std::uint8_t access, DosSharing sharing,
                   ShareLock& lock) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    lock = ShareLock();
    return true;
  }
  ShareLock held(fd);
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

bool share_in_use(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool used = held_by_others(fd, READS, SHARE_BYTES);
  ::close(fd);
  return used;
}
