// The floor under a render's time on this machine: a process that starts, writes a file of
// the given size in 64 KiB pieces (as s3m2wav writes its WAV) and ends, rendering nothing.
// Linked as s3m2wav is, so its start costs what s3m2wav's does before s3m2wav's own work.
//   write_floor BYTES FILE
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long long bytes = std::atoll(argv[1]);
  static std::array<std::uint8_t, 64 * 1024> piece{};
  const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  for (long long done = 0; done < bytes;) {
    const auto n = static_cast<std::size_t>(
        std::min<long long>(bytes - done, static_cast<long long>(piece.size())));
    const ssize_t w = ::write(fd, piece.data(), n);
    if (w <= 0) return 1;
    done += w;
  }
  return ::close(fd) == 0 ? 0 : 1;
}
