// pack_files: stores files behind an executable and closes them with the packer's trailer
// (directory and signature), so the program finds them inside itself; and reads such a file
// back. The build uses it to make the one-file release of doorstory.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    "       pack_files extract PACKED N OUTPUT            member N (from 1) to OUTPUT\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "pack_files: %s\n", message.c_str());
  return 1;
}

bool read_file(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

int append(const std::string& output, const std::string& executable,
           const std::vector<std::string>& files) {
  if (files.empty()) return fail("append needs at least one file to store");
  if (files.size() > MAX_MEMBERS)
    return fail("at most " + std::to_string(MAX_MEMBERS) + " files fit the directory");
  Bytes packed;
  if (!read_file(executable, packed)) return fail("cannot read " + executable);
  if (packed.size() >= TRAILER_BYTES && decode_trailer(std::span<const std::uint8_t, TRAILER_BYTES>(
                                            packed.end() - TRAILER_BYTES, TRAILER_BYTES)))
    return fail(executable + " already carries packed files");
  PackedDirectory directory{};
  for (std::size_t n = 0; n < files.size(); ++n) {
    directory[n] = static_cast<std::int32_t>(packed.size());
    Bytes member;
    if (!read_file(files[n], member)) return fail("cannot read " + files[n]);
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
  if (!write_file(output, packed)) return fail("cannot write " + output);
  // The packed program runs as the program did.
  std::error_code ec;
  std::filesystem::permissions(output, std::filesystem::status(executable, ec).permissions(), ec);
  return 0;
}

// The trailer of a packed file, checked against the file it closes.
bool read_trailer(const std::string& path, Bytes& file, PackedTrailer& trailer, std::string& why) {
  if (!read_file(path, file)) {
    why = "cannot read " + path;
    return false;
  }
  auto found = file.size() < TRAILER_BYTES
                   ? std::nullopt
                   : decode_trailer(std::span<const std::uint8_t, TRAILER_BYTES>(
                         file.end() - TRAILER_BYTES, TRAILER_BYTES));
  if (!found) {
    why = path + " carries no packed files (no signature at its end)";
    return false;
  }
  trailer = *found;
  auto trailer_start = static_cast<std::int64_t>(file.size() - TRAILER_BYTES);
  if (trailer.member_count == 0 || trailer.member_count > MAX_MEMBERS) {
    why = path + ": the trailer claims " + std::to_string(trailer.member_count) + " members";
    return false;
  }
  for (std::size_t n = 0; n <= trailer.member_count; ++n) {
    std::int64_t d = trailer.directory[n];
    std::int64_t before = n == 0 ? 0 : trailer.directory[n - 1];
    if (d < before || d > trailer_start) {
      why = path + ": directory entry " + std::to_string(n) + " (" + std::to_string(d) +
            ") lies outside the packed data";
      return false;
    }
  }
  return true;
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
  if (!write_file(output, member)) return fail("cannot write " + output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(USAGE.data(), args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::string& verb = args[0];
  if (verb == "append" && args.size() >= 3)
    return append(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
  if (verb == "list" && args.size() == 2) return list(args[1]);
  if (verb == "extract" && args.size() == 4) return extract(args[1], args[2], args[3]);
  std::fputs(USAGE.data(), stderr);
  return 2;
}
