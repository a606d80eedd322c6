// WAV files written whole or not at all; see wav_file.h.
#include "host/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

void put16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* at, std::uint32_t v) {
  put16(at, static_cast<std::uint16_t>(v));
  put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint32_t FMT_CHUNK_BYTES = 16;
constexpr int TEMPORARY_NAME_TRIES = 100;
// Room for the temporary name's own parts within a file name's 255 bytes.
constexpr std::size_t TARGET_NAME_KEPT = 200;

// Temporary files to remove when a signal ends the process before they are committed: a
// few fixed places, so the handler only reads memory and calls unlink.
constexpr int TEMPORARY_SLOTS = 4;
constexpr std::size_t TEMPORARY_PATH_BYTES = 4096;
char temporary_paths[TEMPORARY_SLOTS][TEMPORARY_PATH_BYTES];
volatile std::sig_atomic_t temporary_used[TEMPORARY_SLOTS];
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temporaries_and_end(int sig) {
  for (int i = 0; i < TEMPORARY_SLOTS; ++i)
    if (temporary_used[i] != 0) ::unlink(temporary_paths[i]);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Only where the signal would end the process anyway: a handler of the program's own (the
// launcher's close request) is put back and keeps its meaning.
void watch_ending_signals() {
  struct sigaction sa {};
  sa.sa_handler = remove_temporaries_and_end;
  sigemptyset(&sa.sa_mask);
  for (int sig : ENDING_SIGNALS) {
    struct sigaction before {};
    if (::sigaction(sig, &sa, &before) != 0) continue;
    if (before.sa_handler != SIG_DFL && before.sa_handler != remove_temporaries_and_end)
      ::sigaction(sig, &before, nullptr);
  }
}

int remember_temporary(const std::filesystem::path& p) {
  const std::string& s = p.native();
  if (s.size() >= TEMPORARY_PATH_BYTES) return -1;
  for (int i = 0; i < TEMPORARY_SLOTS; ++i) {
    if (temporary_used[i] != 0) continue;
    std::memcpy(temporary_paths[i], s.c_str(), s.size() + 1);
    temporary_used[i] = 1;
    watch_ending_signals();
    return i;
  }
  return -1;
}

}  // namespace

std::array<std::uint8_t, WAV_HEADER_BYTES> wav_header(std::uint32_t rate, std::uint16_t channels,
                                                      std::uint16_t bits,
                                                      std::uint32_t data_bytes) {
  const auto block = static_cast<std::uint16_t>(channels * bits / 8);
  std::array<std::uint8_t, WAV_HEADER_BYTES> h{};
  std::memcpy(&h[0], "RIFF", 4);
  put32(&h[WAV_RIFF_SIZE_AT], WAV_HEADER_BYTES - 8 + data_bytes);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put32(&h[16], FMT_CHUNK_BYTES);
  put16(&h[20], FORMAT_PCM);
  put16(&h[22], channels);
  put32(&h[24], rate);
  put32(&h[28], rate * block);
  put16(&h[32], block);
  put16(&h[34], bits);
  std::memcpy(&h[36], "data", 4);
  put32(&h[WAV_DATA_SIZE_AT], data_bytes);
  return h;
}

std::array<std::uint8_t, 4> wav_riff_size(std::uint32_t data_bytes) {
  std::array<std::uint8_t, 4> field{};
  put32(field.data(), WAV_HEADER_BYTES - 8 + data_bytes);
  return field;
}

std::array<std::uint8_t, 4> wav_data_size(std::uint32_t data_bytes) {
  std::array<std::uint8_t, 4> field{};
  put32(field.data(), data_bytes);
  return field;
}

WavFile::WavFile(const std::filesystem::path& target) : target_(target), path_(target) {
  struct stat st {};
  bool exists = ::lstat(target.c_str(), &st) == 0;
  // Through a symbolic link the file it names is replaced, not the link.
  bool direct = false;
  if (exists && S_ISLNK(st.st_mode)) {
    exists = ::stat(target.c_str(), &st) == 0;
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(target, ec);
    if (!ec) target_ = real;
    direct = !exists;  // a link to a file yet to be made: the file is made through it
  }
  // A device or a pipe cannot be renamed over.
  if (direct || (exists && !S_ISREG(st.st_mode))) {
    fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) open_error_ = errno;
    return;
  }
  const std::filesystem::path folder =
      target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  const std::string name = target_.filename().string().substr(0, TARGET_NAME_KEPT);
  for (int n = 0; n < TEMPORARY_NAME_TRIES; ++n) {
    path_ = folder /
            ("." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part");
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    open_error_ = errno;
    return;
  }
  temporary_ = true;
  slot_ = remember_temporary(path_);
  // The file that replaces an old one keeps its permissions.
  if (exists) (void)::fchmod(fd_, st.st_mode & 07777);
}

WavFile::~WavFile() {
  discard();
}

void WavFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (temporary_) ::unlink(path_.c_str());
  forget_temporary();
}

void WavFile::forget_temporary() {
  if (slot_ >= 0) temporary_used[slot_] = 0;
  slot_ = -1;
  temporary_ = false;
}

int WavFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

int WavFile::write_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  return 0;
}

int WavFile::commit() {
  if (fd_ < 0) return open_error_ != 0 ? open_error_ : EBADF;
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return errno;
  if (!temporary_) return 0;
  if (::rename(path_.c_str(), target_.c_str()) != 0) return errno;
  forget_temporary();
  path_ = target_;
  return 0;
}
