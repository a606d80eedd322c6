// File access for the door's shared files; see door_files.h.
#include "door/door_files.h"

#include <cstring>

#include "door/text_utils.h"
#include "platform/machine.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/heap.h"

namespace door {

namespace {
constexpr std::uint8_t CTRL_Z = 0x1A;

// The bytes in one DOS write from a heap block of their size, so that a door stopped at any
// moment leaves the old record or the new one, never a mix: through the 1 KiB transfer area a
// drop file takes three writes. Without room on the heap, the transfer area it is.
std::uint16_t write_in_one(std::uint16_t handle, std::span<const std::uint8_t> bytes,
                           std::uint32_t& done) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  FarPtr block = size <= 0xFFF0 ? heap_alloc(size) : NIL_PTR;
  if (block == NIL_PTR) return dos_write_host(handle, bytes.data(), size, done);
  std::memcpy(machine().host_ptr(block), bytes.data(), size);
  std::uint16_t put = 0;
  std::uint16_t e = dos_write(handle, block, static_cast<std::uint16_t>(size), put);
  heap_free(block, size);
  done = put;
  return e;
}
}  // namespace

std::uint16_t read_file(std::string_view name, std::uint8_t mode, std::size_t max,
                        std::vector<std::uint8_t>& out) {
  bool opened = false;
  return read_file(name, mode, max, out, opened);
}

std::uint16_t read_file(std::string_view name, std::uint8_t mode, std::size_t max,
                        std::vector<std::uint8_t>& out, bool& opened) {
  out.clear();
  std::uint16_t handle = 0;
  opened = false;
  if (std::uint16_t e = dos_open(name, mode, handle); e != 0) return e;
  opened = true;
  out.resize(max);
  std::uint32_t done = 0;
  std::uint16_t e = dos_read_host(handle, out.data(), static_cast<std::uint32_t>(max), done);
  out.resize(done);
  std::uint16_t c = dos_close(handle);
  return e != 0 ? e : c;
}

std::uint16_t write_at(std::string_view name, std::uint8_t mode, std::uint32_t position,
                       std::span<const std::uint8_t> bytes) {
  std::uint16_t handle = 0;
  if (std::uint16_t e = dos_open(name, mode, handle); e != 0) return e;
  std::uint32_t where = 0;
  std::uint16_t e = dos_seek(handle, static_cast<std::int32_t>(position), DosSeek::start, where);
  std::uint32_t done = 0;
  if (e == 0) e = write_in_one(handle, bytes, done);
  if (e == 0 && done != bytes.size()) e = DOS_ACCESS_DENIED;  // the disk is full
  std::uint16_t c = dos_close(handle);
  return e != 0 ? e : c;
}

std::vector<std::string> text_lines(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::uint8_t b = bytes[i];
    if (b == CTRL_Z) break;
    if (b == '\r' || b == '\n') {
      if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    open = true;
    if (line.size() < MAX_TEXT) line.push_back(static_cast<char>(b));
  }
  if (open) lines.push_back(line);
  return lines;
}

}  // namespace door
