// The program's side of interrupt 21h; see dos_calls.h.
#include "platform/runtime/dos_calls.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/machine.h"

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void put_name(std::string_view name) {
  std::uint32_t a = DOS_TRANSFER_AREA.linear();
  std::size_t n = std::min<std::size_t>(name.size(), 127);
  for (std::size_t i = 0; i < n; ++i)
    machine().write8(a + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(name[i]));
  machine().write8(a + static_cast<std::uint32_t>(n), 0);
}

std::uint16_t call(Regs& r) {
  machine().int86(0x21, r);
  return r.carry() ? r.ax : 0;
}

std::uint16_t name_call(std::uint16_t ax, std::string_view name, std::uint16_t& handle) {
  put_name(name);
  Regs r;
  r.ax = ax;
  r.cx = 0;
  r.ds = DOS_TRANSFER_AREA.segment;
  r.dx = DOS_TRANSFER_AREA.offset;
  std::uint16_t err = call(r);
  if (err == 0) handle = r.ax;
  return err;
}

// Functions 3Fh and 40h: CX bytes between a handle and DS:DX; AX says how many moved.
std::uint16_t transfer_call(std::uint16_t ax, std::uint16_t handle, FarPtr buffer,
                            std::uint16_t count, std::uint16_t& done) {
  Regs r;
  r.ax = ax;
  r.bx = handle;
  r.cx = count;
  r.ds = buffer.segment;
  r.dx = buffer.offset;
  std::uint16_t err = call(r);
  done = err == 0 ? r.ax : 0;
  return err;
}

}  // namespace

std::uint16_t dos_create(std::string_view name, std::uint16_t& handle) {
  return name_call(0x3C00, name, handle);
}
std::uint16_t dos_create_new(std::string_view name, std::uint16_t& handle) {
  return name_call(0x5B00, name, handle);
}
std::uint16_t dos_open(std::string_view name, std::uint8_t mode, std::uint16_t& handle) {
  return name_call(static_cast<std::uint16_t>(0x3D00 | mode), name, handle);
}
std::uint16_t dos_delete(std::string_view name) {
  std::uint16_t unused = 0;
  return name_call(0x4100, name, unused);
}

std::uint16_t dos_close(std::uint16_t handle) {
  Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  return call(r);
}

std::uint16_t dos_read(std::uint16_t handle, FarPtr buffer, std::uint16_t count,
                       std::uint16_t& done) {
  return transfer_call(0x3F00, handle, buffer, count, done);
}

std::uint16_t dos_write(std::uint16_t handle, FarPtr buffer, std::uint16_t count,
                        std::uint16_t& done) {
  return transfer_call(0x4000, handle, buffer, count, done);
}

std::uint16_t dos_seek(std::uint16_t handle, std::int32_t offset, DosSeek from,
                       std::uint32_t& position) {
  Regs r;
  r.ax = static_cast<std::uint16_t>(0x4200 | static_cast<std::uint8_t>(from));
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) >> 16);
  r.dx = static_cast<std::uint16_t>(offset);
  std::uint16_t err = call(r);
  position = err == 0 ? (std::uint32_t{r.dx} << 16) | r.ax : 0;
  return err;
}

std::uint16_t dos_read_host(std::uint16_t handle, void* buffer, std::uint32_t count,
                            std::uint32_t& done) {
  done = 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    std::uint16_t chunk =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(count - done, DOS_TRANSFER_SIZE));
    std::uint16_t got = 0;
    if (std::uint16_t err = dos_read(handle, DOS_TRANSFER_AREA, chunk, got); err != 0) return err;
    std::memcpy(out + done, machine().host_ptr(DOS_TRANSFER_AREA), got);
    done += got;
    if (got < chunk) break;
  }
  return 0;
}

std::uint16_t dos_write_host(std::uint16_t handle, const void* buffer, std::uint32_t count,
                             std::uint32_t& done) {
  done = 0;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  while (done < count) {
    std::uint16_t chunk =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(count - done, DOS_TRANSFER_SIZE));
    std::memcpy(machine().host_ptr(DOS_TRANSFER_AREA), in + done, chunk);
    std::uint16_t put = 0;
    if (std::uint16_t err = dos_write(handle, DOS_TRANSFER_AREA, chunk, put); err != 0) return err;
    done += put;
    if (put < chunk) break;
  }
  return 0;
}

std::optional<std::string> dos_getenv(std::string_view name) {
  for (const auto& [key, value] : machine().config().environment)
    if (lower(key) == lower(std::string(name))) return value;
  return std::nullopt;
}

void dos_flush_keyboard() {
  Regs r;
  r.ax = 0x0C00;
  machine().int86(0x21, r);
}

void dos_write_console(std::string_view text) {
  // Function 40h on standard output; DOS hands it to the console device.
  std::size_t done = 0;
  while (done < text.size()) {
    std::uint16_t chunk =
        static_cast<std::uint16_t>(std::min<std::size_t>(text.size() - done, DOS_TRANSFER_SIZE));
    std::memcpy(machine().host_ptr(DOS_TRANSFER_AREA), text.data() + done, chunk);
    std::uint16_t put = 0;
    if (transfer_call(0x4000, 1, DOS_TRANSFER_AREA, chunk, put) != 0 || put == 0) return;
    done += put;
  }
}

FarPtr dos_get_vector(std::uint8_t vector) {
  Regs r;
  r.ax = static_cast<std::uint16_t>(0x3500 | vector);
  machine().int86(0x21, r);
  return FarPtr{r.bx, r.es};
}

void dos_set_vector(std::uint8_t vector, FarPtr handler) {
  Regs r;
  r.ax = static_cast<std::uint16_t>(0x2500 | vector);
  r.ds = handler.segment;
  r.dx = handler.offset;
  machine().int86(0x21, r);
}
