// s3m2wav's reasons for refusing a file; see input_check.h.
#include "module/s3m2wav/input_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace {
constexpr std::size_t SIGNATURE_AT = 0x2C;  // "SCRM" in the S3M header
constexpr std::string_view SIGNATURE = "SCRM";
constexpr int READ_PAST_END = 100;  // the run-time error of a read beyond a file's end
}  // namespace

std::optional<std::string> s3m_input_problem(const fs::path& file) {
  std::error_code ec;
  fs::file_status status = fs::status(file, ec);
  if (ec) return "cannot be read: " + ec.message();
  if (fs::is_directory(status)) return std::string("is a directory");
  if (!fs::is_regular_file(status)) return std::string("cannot be read: not a regular file");
  // Plain descriptor reads: a file stream would set up a locale for these 48 bytes.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
  std::array<char, SIGNATURE_AT + SIGNATURE.size()> head{};
  std::size_t got = 0;
  int read_error = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_error = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (read_error != 0) return std::string("cannot be read: ") + std::strerror(read_error);
  if (got < head.size() ||
      std::string_view(head.data() + SIGNATURE_AT, SIGNATURE.size()) != SIGNATURE)
    return std::string("not an S3M module (no SCRM signature)");
  return std::nullopt;
}

std::string s3m_load_failure(const fs::path& file, int exit_code, const std::string& report) {
  if (exit_code == READ_PAST_END) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (!ec) return "cut short at byte " + std::to_string(size);
  }
  std::string r = report;
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
  return r.empty() ? "cannot be loaded" : r;
}
