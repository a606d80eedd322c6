// pack_files: stores files behind an executable and closes them with the packer's trailer
// (directory and signature), so the program finds them inside itself; and reads such a file
// back. The build uses it to make the one-file release of doorstory. A file it cannot use gets
// one line naming the file and the reason, and exit code 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "doorstory/packed_trailer.h"

namespace {

using namespace doorstory;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view USAGE =
    "usage: pack_files append OUTPUT EXECUTABLE FILE...   OUTPUT := EXECUTABLE, the FILEs, "
    "the trailer\n"
    "       pack_files list PACKED                        members: number, offset, size\n"
    "       pack_files extract PACKED N OUTPUT            member N (from 1) to OUTPUT\n"
    "Exit code: 0 when done, 1 when a file cannot be used (one line says why), 2 for bad\n"
    "arguments (among them an OUTPUT that is one of the inputs).\n";

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

int fail(const std::string& message) {
  std::fprintf(stderr, "pack_files: %s\n", message.c_str());
  return EXIT_FAILED;
}

// The whole of a regular file, or why it cannot be had: "PATH: is a directory".
bool read_file(const std::string& path, Bytes& out, std::string& why) {
  auto failed = [&](const std::string& reason) {
    why = path + ": " + reason;
    return false;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(std::string("cannot be read: ") + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    return failed(folder ? "is a directory" : "cannot be read: not a regular file");
  }
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) out.resize(out.size() + 65536);  // a file that grew meanwhile
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return failed(std::string("cannot be read: ") + std::strerror(error));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return true;
}

// Writes the file; a file it could not finish is removed rather than left half written.
bool write_file(const std::string& path, const Bytes& bytes, std::string& why) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int error = fd < 0 ? errno : 0;
  std::size_t done = 0;
  while (error == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  struct stat st {};
  if (fd >= 0 && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  why = path + ": cannot be written: " + std::strerror(error);
  return false;
}

// An output that is one of the inputs under any name would be lost with them.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int refuse_same(const std::string& output, const std::string& input) {
  std::fprintf(stderr, "pack_files: %s: is the input %s itself; write to another name\n",
               output.c_str(), input.c_str());
  return EXIT_USAGE;
}

int append(const std::string& output, const std::string& executable,
           const std::vector<std::string>& files) {
  if (files.empty()) return fail("append needs at least one file to store");
  if (files.size() > MAX_MEMBERS)
    return fail("at most " + std::to_string(MAX_MEMBERS) + " files fit the directory");
  if (same_file(output, executable)) return refuse_same(output, executable);
  for (const std::string& f : files)
    if (same_file(output, f)) return refuse_same(output, f);
  Bytes packed;
  std::string why;
  if (!read_file(executable, packed, why)) return fail(why);
  if (packed.size() >= TRAILER_BYTES && decode_trailer(std::span<const std::uint8_t, TRAILER_BYTES>(
                                            packed.end() - TRAILER_BYTES, TRAILER_BYTES)))
    return fail(executable + " already carries packed files");
  PackedDirectory directory{};
  for (std::size_t n = 0; n < files.size(); ++n) {
    directory[n] = static_cast<std::int32_t>(packed.size());
    Bytes member;
    if (!read_file(files[n], member, why)) return fail(why);
    packed.insert(packed.end(), member.begin(), member.end());
    if (packed.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      return fail("the packed file would pass 2 GiB, beyond the directory's offsets");
  }
  // The end of the last member, and every unused place, is where the trailer starts: unused
  // members are empty.
  for (std::size_t n = files.size(); n < DIRECTORY_ENTRIES; ++n)
    directory[n] = static_cast<std::int32_t>(packed.size());
  auto trailer = encode_trailer(directory, static_cast<std::uint8_t>(files.size()));
  packed.insert(packed.end(), trailer.begin(), trailer.end());
  if (!write_file(output, packed, why)) return fail(why);
  // The packed program runs as the program did.
  std::error_code ec;
  std::filesystem::permissions(output, std::filesystem::status(executable, ec).permissions(), ec);
  return 0;
}

// The trailer of a packed file, checked against the file it closes.
bool read_trailer(const std::string& path, Bytes& file, PackedTrailer& trailer, std::string& why) {
  if (!read_file(path, file, why)) return false;
  auto found = read_packed_file(file, path, why);
  if (found) trailer = *found;
  return found.has_value();
}

int list(const std::string& path) {
  Bytes file;
  PackedTrailer t;
  std::string why;
  if (!read_trailer(path, file, t, why)) return fail(why);
  std::printf("%-6s %10s %10s\n", "member", "offset", "size");
  for (std::size_t n = 1; n <= t.member_count; ++n)
    std::printf("%-6zu %10d %10d\n", n, t.directory[n - 1], t.directory[n] - t.directory[n - 1]);
  return 0;
}

int extract(const std::string& path, const std::string& number, const std::string& output) {
  if (same_file(output, path)) return refuse_same(output, path);
  Bytes file;
  PackedTrailer t;
  std::string why;
  if (!read_trailer(path, file, t, why)) return fail(why);
  std::size_t n = 0;
  for (char c : number) {
    if (c < '0' || c > '9' || n > MAX_MEMBERS) return fail("no member " + number);
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n < 1 || n > t.member_count)
    return fail("no member " + number + " (the file holds " + std::to_string(t.member_count) + ")");
  Bytes member(file.begin() + t.directory[n - 1], file.begin() + t.directory[n]);
  if (!write_file(output, member, why)) return fail(why);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(USAGE.data(), args.empty() ? stderr : stdout);
    return args.empty() ? EXIT_USAGE : 0;
  }
  const std::string& verb = args[0];
  if (verb == "append" && args.size() >= 3)
    return append(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
  if (verb == "list" && args.size() == 2) return list(args[1]);
  if (verb == "extract" && args.size() == 4) return extract(args[1], args[2], args[3]);
  std::fputs(USAGE.data(), stderr);
  return EXIT_USAGE;
}
