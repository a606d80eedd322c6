// The program's side of interrupt 21h; see dos_calls.h.
#include "platform/runtime/dos_calls.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/machine.h"
#include "platform/services/dos_process.h"

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which a plain char
// above 7Fh can be.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Writes the name as a NUL-terminated string at the start of the transfer area. At most 127
// characters are copied, so name and NUL stay within the first 128 bytes; dos_rename and dos_exec
// rely on that when they place more data further up.
void put_name(std::string_view name) {
  std::uint32_t a = DOS_TRANSFER_AREA.linear();
  std::size_t n = std::min<std::size_t>(name.size(), 127);
  for (std::size_t i = 0; i < n; ++i)
    machine().write8(a + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(name[i]));
  machine().write8(a + static_cast<std::uint32_t>(n), 0);
}

// DOS signals failure with the carry flag and puts the error code in AX. On success AX may hold a
// result, so 0 is returned instead and the caller picks its results out of `r`.
std::uint16_t call(Regs& r) {
  machine().int86(0x21, r);
  return r.carry() ? r.ax : 0;
}

// The common path for functions that take a name at DS:DX. `handle` is written only on success, so
// after an error the caller's variable keeps its old value.
std::uint16_t name_call(std::uint16_t ax, std::string_view name, std::uint16_t& handle) {
  put_name(name);
  Regs r;
  r.ax = ax;
  // For the two create functions CX is the attribute of the new file; 0 makes an ordinary one.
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
  // AX holds an error code after a failure, so it must not be passed on as a byte count.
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
  // The access mode travels in AL beside the function number: mode 2 (read and write) gives AX =
  // 3D02h.
  return name_call(static_cast<std::uint16_t>(0x3D00 | mode), name, handle);
}
// Cannot go through name_call: function 6Ch wants the name at DS:SI, since DX carries the action
// to take, and the mode goes in BX instead of AL.
std::uint16_t dos_open_or_create(std::string_view name, std::uint8_t mode, std::uint16_t& handle) {
  put_name(name);
  Regs r;
  r.ax = 0x6C00;
  r.bx = mode;
  r.cx = 0;
  r.dx = 0x0011;  // exists: open; missing: create
  r.ds = DOS_TRANSFER_AREA.segment;
  r.si = DOS_TRANSFER_AREA.offset;
  std::uint16_t err = call(r);
  if (err == 0) handle = r.ax;
  return err;
}

std::uint16_t dos_delete(std::string_view name) {
  // Deleting yields no handle; this only gives name_call somewhere to store AX.
  std::uint16_t unused = 0;
  return name_call(0x4100, name, unused);
}

std::uint16_t dos_close(std::uint16_t handle) {
  Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  return call(r);
}

std::uint16_t dos_lock_range(std::uint16_t handle, std::uint32_t offset, std::uint32_t length,
                             bool lock) {
  Regs r;
  r.ax = lock ? 0x5C00 : 0x5C01;
  r.bx = handle;
  // Both 32-bit values are split with the high word first: CX:DX is the offset and SI:DI the
  // length. Offset 12345h becomes CX = 1, DX = 2345h.
  r.cx = static_cast<std::uint16_t>(offset >> 16);
  r.dx = static_cast<std::uint16_t>(offset);
  r.si = static_cast<std::uint16_t>(length >> 16);
  r.di = static_cast<std::uint16_t>(length);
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
  // The offset goes in as two's complement across CX:DX, so a move of -1 is FFFFh:FFFFh. It is
  // made unsigned before the shift to give a plain split into words.
  r.cx = static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) >> 16);
  r.dx = static_cast<std::uint16_t>(offset);
  std::uint16_t err = call(r);
  // DOS returns the new position, counted from the start of the file, in DX:AX. After an error
  // those registers do not hold one, so the caller gets 0.
  position = err == 0 ? (std::uint32_t{r.dx} << 16) | r.ax : 0;
  return err;
}

// DOS can only fill memory of the machine, so the data goes through the transfer area in pieces:
// with its 1024 bytes, a count of 2500 is read as 1024, 1024 and 452. On an error `done` still
// tells how many bytes arrived before it.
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
    // A short read means the end of the file. That is not an error: the result is 0 and `done` is
    // less than `count`.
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
    // Each piece must be copied in before its call, as the transfer area holds one piece at a time
    // and the next overwrites it.
    std::memcpy(machine().host_ptr(DOS_TRANSFER_AREA), in + done, chunk);
    std::uint16_t put = 0;
    if (std::uint16_t err = dos_write(handle, DOS_TRANSFER_AREA, chunk, put); err != 0) return err;
    done += put;
    // DOS reports a full disk as a short write without an error code, so 0 alone does not mean
    // that everything was written; the caller has to compare `done` with `count`.
    if (put < chunk) break;
  }
  return 0;
}

std::optional<std::string> dos_getenv(std::string_view name) {
  Machine& m = machine();
  // The PSP field holds only a segment; the environment block starts at offset 0 of it.
  std::uint16_t env = m.read16(FarPtr{PSP_ENVIRONMENT_FIELD, PSP_SEGMENT}.linear());
  std::uint32_t a = FarPtr{0, env}.linear();
  std::uint32_t end = a + ENVIRONMENT_SIZE;
  // The equals sign is part of what is compared, so looking for PATH does not match an entry such
  // as PATHEXT=... Only the comparison is in lower case; the value is returned as it stands.
  std::string wanted = lower(std::string(name)) + "=";
  // Entries are NUL-terminated and an empty one ends the list. The limit keeps the scan inside the
  // block even if that end mark is absent.
  while (a < end && m.read8(a) != 0) {
    std::string entry;
    while (a < end && m.read8(a) != 0) entry.push_back(static_cast<char>(m.read8(a++)));
    ++a;
    if (lower(entry.substr(0, wanted.size())) == wanted) return entry.substr(wanted.size());
  }
  return std::nullopt;
}

void dos_flush_keyboard() {
  Regs r;
  // Function 0Ch empties the keyboard buffer and then runs the input function named in AL. With 0
  // there is none, so the call does not wait for a key.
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
    // A partial write is continued from where it stopped, but one that moves nothing ends the
    // output, or the loop would run forever. Errors are dropped, since the caller has no result to
    // look at.
    if (transfer_call(0x4000, 1, DOS_TRANSFER_AREA, chunk, put) != 0 || put == 0) return;
    done += put;
  }
}

FarPtr dos_get_vector(std::uint8_t vector) {
  Regs r;
  r.ax = static_cast<std::uint16_t>(0x3500 | vector);
  machine().int86(0x21, r);
  // The handler comes back in ES:BX; FarPtr takes the offset first.
  return FarPtr{r.bx, r.es};
}

void dos_set_vector(std::uint8_t vector, FarPtr handler) {
  Regs r;
  r.ax = static_cast<std::uint16_t>(0x2500 | vector);
  r.ds = handler.segment;
  r.dx = handler.offset;
  machine().int86(0x21, r);
}

std::uint16_t dos_rename(std::string_view from, std::string_view to) {
  put_name(from);
  // The second name goes halfway up the transfer area, at 200h, clear of the first, which takes
  // 128 bytes at most. DOS reads it through ES:DI.
  std::uint32_t second = DOS_TRANSFER_AREA.linear() + DOS_TRANSFER_SIZE / 2;
  std::size_t n = std::min<std::size_t>(to.size(), 127);
  for (std::size_t i = 0; i < n; ++i)
    machine().write8(second + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(to[i]));
  machine().write8(second + static_cast<std::uint32_t>(n), 0);
  Regs r;
  r.ax = 0x5600;
  r.ds = DOS_TRANSFER_AREA.segment;
  r.dx = DOS_TRANSFER_AREA.offset;
  r.es = DOS_TRANSFER_AREA.segment;
  r.di = static_cast<std::uint16_t>(DOS_TRANSFER_AREA.offset + DOS_TRANSFER_SIZE / 2);
  return call(r);
}

std::string dos_current_dir() {
  Regs r;
  r.ax = 0x4700;
  r.dx = 0;
  r.ds = DOS_TRANSFER_AREA.segment;
  r.si = DOS_TRANSFER_AREA.offset;
  if (call(r) != 0) return {};
  std::string s;
  for (std::uint32_t a = DOS_TRANSFER_AREA.linear(); s.size() < 64 && machine().read8(a) != 0; ++a)
    s.push_back(static_cast<char>(machine().read8(a)));
  return "C:\\" + s;
}

std::uint16_t dos_change_dir(std::string_view name) {
  std::uint16_t unused = 0;
  return name_call(0x3B00, name, unused);
}

std::string dos_program_path() {
  Machine& m = machine();
  std::uint16_t env = m.read16(FarPtr{PSP_ENVIRONMENT_FIELD, PSP_SEGMENT}.linear());
  std::uint32_t a = FarPtr{0, env}.linear();
  std::uint32_t end = a + ENVIRONMENT_SIZE;
  // The inner loop steps past each NUL, so the outer test sees the first byte of the next string
  // and stops at the empty one.
  while (a < end && m.read8(a) != 0)  // skip the variables up to the empty string
    while (a < end && m.read8(a++) != 0) {
    }
  a += 3;  // the empty string's NUL and the count word
  std::string s;
  while (a < end && m.read8(a) != 0) s.push_back(static_cast<char>(m.read8(a++)));
  return s;
}

std::uint16_t dos_exec(std::string_view program, std::string_view tail) {
  // The parameter block and the tail go behind the name in the transfer area.
  put_name(program);
  Machine& m = machine();
  // Layout of the transfer area: the name at 0, the parameter block at 100h and the tail at 120h.
  // The block is 14 bytes long, so the three do not overlap.
  std::uint32_t block = DOS_TRANSFER_AREA.linear() + 0x100;
  std::uint32_t text = block + 0x20;
  // A tail is at most 126 characters and a CR; a longer one is refused, never cut, since a
  // cut command line could mean something else.
  if (tail.size() > MAX_COMMAND_TAIL) return DOS_INVALID_FORMAT;
  std::size_t n = tail.size();
  // The tail has the form it takes in a PSP: a count byte, the characters, then a CR that is not
  // counted. A tail of "/A" is stored as 2, '/', 'A', CR.
  m.write8(text, static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i)
    m.write8(text + 1 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(tail[i]));
  m.write8(text + 1 + static_cast<std::uint32_t>(n), '\r');
  m.write16(block, 0);  // the parent's environment
  m.write_far(block + 2, FarPtr::from_linear(text));
  // The last two pointers are for the file control blocks, and none are passed on.
  m.write_far(block + 6, NIL_PTR);
  m.write_far(block + 10, NIL_PTR);
  FarPtr b = FarPtr::from_linear(block);
  Regs r;
  r.ax = 0x4B00;
  r.ds = DOS_TRANSFER_AREA.segment;
  r.dx = DOS_TRANSFER_AREA.offset;
  r.es = b.segment;
  r.bx = b.offset;
  return call(r);
}

std::uint16_t dos_exit_code() {
  Regs r;
  r.ax = 0x4D00;
  machine().int86(0x21, r);
  return r.ax;
}

DosDateTime dos_date_time() {
  // Function 2Ah returns the year in CX, month and day in DH and DL, and the weekday in AL with 0
  // for Sunday. Function 2Ch uses CH, CL, DH and DL from hours down to hundredths.
  Regs d;
  d.ax = 0x2A00;
  machine().int86(0x21, d);
  Regs t;
  t.ax = 0x2C00;
  machine().int86(0x21, t);
  DosDateTime out;
  out.year = d.cx;
  out.month = d.dh();
  out.day = d.dl();
  out.weekday = d.al();
  out.hour = t.ch();
  out.minute = t.cl();
  out.second = t.dh();
  out.hundredths = t.dl();
  return out;
}
