// Interrupt 21h over host files; see dos.h.
#include "platform/services/dos.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/services/dos_clock.h"
#include "platform/services/dos_paths.h"
#include "platform/services/dos_process.h"
#include "platform/services/dos_sharing.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t FIRST_FILE_HANDLE = 5;  // 0-4: the standard devices
constexpr std::uint16_t MAX_HANDLES = 20;       // the PSP's handle table
constexpr std::uint8_t BDA_KEYBOARD_HEAD = 0x1A;
constexpr std::uint8_t BDA_KEYBOARD_TAIL = 0x1C;
constexpr std::uint16_t DESQVIEW_CX = 0x4445;       // 'DE'
constexpr std::uint16_t DESQVIEW_DX = 0x5351;       // 'SQ'
constexpr std::uint16_t DESQVIEW_VERSION = 0x0234;  // 2.52: BH major, BL minor
constexpr std::uint8_t CURRENT_DRIVE = 2;           // C:
constexpr std::uint8_t LAST_DRIVE = 3;              // A:, B: and C: exist

struct OpenFile {
  int fd = -1;
  ShareLock lock;
};

// What function 59h reports about the last failure.
struct ExtendedError {
  std::uint16_t code = 0;
  std::uint8_t error_class = 0, action = 0, locus = 0;
};

struct DosState {
  DosPaths paths;
  DosClock clock;
  DosProcess process;
  std::map<std::uint16_t, OpenFile> files;  // DOS handle -> host descriptor and its locks
  ExtendedError last_error;

  explicit DosState(Machine& m)
      : paths(m.config().dos_dir, m.config().program_name, m.config().program_host_path),
        clock(m.config().dos_date_time),
        process(m, paths) {}
  DosState(const DosState&) = delete;
  DosState& operator=(const DosState&) = delete;
  ~DosState() {
    for (auto& [handle, file] : files) ::close(file.fd);
  }
};

DosState& dos_state() {
  return *machine().find_component<DosState>();
}

std::string read_asciz(FarPtr p) {
  std::string s;
  for (std::uint32_t a = p.linear(); s.size() < 128; ++a) {
    char c = static_cast<char>(machine().read8(a));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

std::uint16_t errno_to_dos(int e) {
  switch (e) {
    case ENOENT:
      return DOS_FILE_NOT_FOUND;
    case ENOTDIR:
      return DOS_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return DOS_TOO_MANY_FILES;
    case EEXIST:
      return DOS_FILE_EXISTS;
    default:
      return DOS_ACCESS_DENIED;
  }
}

// AX gets the code the function returns; 59h tells the fuller story (a sharing violation is
// "access denied" from the open itself and 32 from 59h, as DOS with SHARE gives it).
void fail(Regs& r, std::uint16_t code, std::uint16_t extended = 0) {
  r.ax = code;
  r.set_carry(true);
  ExtendedError& e = dos_state().last_error;
  e.code = extended != 0 ? extended : code;
  e.locus = 2;  // block device
  switch (e.code) {
    case DOS_FILE_NOT_FOUND:
    case DOS_PATH_NOT_FOUND:
      e.error_class = 8;  // not found
      e.action = 3;       // ask the user again
      break;
    case DOS_SHARING_VIOLATION:
    case DOS_LOCK_VIOLATION:
      e.error_class = 10;  // locked
      e.action = 2;        // retry after a pause
      break;
    case DOS_ACCESS_DENIED:
      e.error_class = 3;  // authorization
      e.action = 3;
      break;
    default:
      e.error_class = 7;  // application error
      e.action = 4;       // abort
      e.locus = 1;
      break;
  }
}

void succeed(Regs& r) {
  r.set_carry(false);
}

bool allot_handle(Regs& r, int fd, ShareLock lock) {
  DosState& st = dos_state();
  for (std::uint16_t h = FIRST_FILE_HANDLE; h < MAX_HANDLES; ++h) {
    if (!st.files.contains(h)) {
      st.files[h] = OpenFile{fd, std::move(lock)};
      r.ax = h;
      succeed(r);
      return true;
    }
  }
  ::close(fd);
  fail(r, DOS_TOO_MANY_FILES);
  return false;
}

enum class Creation { open, create, create_new };

// Opens (3Dh) or creates (3Ch, 5Bh). The sharing check comes before a create truncates, so a
// file someone else holds is never emptied by a refused create.
void open_file(Regs& r, std::uint8_t access, DosSharing sharing, Creation how) {
  DosPath p = dos_state().paths.resolve(read_asciz(FarPtr{r.dx, r.ds}));
  if (p.error != 0) return fail(r, p.error);
  std::error_code ec;
  if (p.program) {
    // The executable is the program's own: read it, never change it.
    if (access != DOS_READ || how != Creation::open) return fail(r, DOS_ACCESS_DENIED);
    int fd = ::open(p.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(r, errno_to_dos(errno));
    allot_handle(r, fd, ShareLock());
    return;
  }
  if (fs::is_directory(p.host, ec)) return fail(r, DOS_ACCESS_DENIED);
  static constexpr int ACCESS_FLAGS[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  int flags = ACCESS_FLAGS[access] | O_CLOEXEC;
  if (how == Creation::create) flags |= O_CREAT;
  if (how == Creation::create_new) flags |= O_CREAT | O_EXCL;
  int fd = ::open(p.host.c_str(), flags, 0644);
  if (fd < 0) return fail(r, errno_to_dos(errno));
  ShareLock lock;
  if (!share_acquire(p.host, access, sharing, lock)) {
    ::close(fd);
    return fail(r, DOS_ACCESS_DENIED, DOS_SHARING_VIOLATION);
  }
  if (how == Creation::create && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return fail(r, DOS_ACCESS_DENIED);
  }
  allot_handle(r, fd, std::move(lock));
}

int host_fd(std::uint16_t handle) {
  auto& files = dos_state().files;
  auto it = files.find(handle);
  return it == files.end() ? -1 : it->second.fd;
}

void write_handle(Regs& r) {
  FarPtr buf{r.dx, r.ds};
  if (r.bx == 1 || r.bx == 2) {
    std::string text(r.cx, '\0');
    for (std::uint16_t i = 0; i < r.cx; ++i)
      text[i] = static_cast<char>(machine().read8(buf.linear() + i));
    dos_write_console(text);
    r.ax = r.cx;
    succeed(r);
    return;
  }
  int fd = host_fd(r.bx);
  if (fd < 0) return fail(r, DOS_INVALID_HANDLE);
  if (r.cx == 0) {  // a zero-length write truncates at the current position
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(fd, pos) != 0) return fail(r, DOS_ACCESS_DENIED);
    r.ax = 0;
    succeed(r);
    return;
  }
  ssize_t n = ::write(fd, machine().host_ptr(buf), r.cx);
  if (n < 0) return fail(r, errno_to_dos(errno));
  r.ax = static_cast<std::uint16_t>(n);
  succeed(r);
}

void read_handle(Regs& r) {
  int fd = host_fd(r.bx);
  if (fd < 0) return fail(r, DOS_INVALID_HANDLE);
  ssize_t n = ::read(fd, machine().host_ptr(FarPtr{r.dx, r.ds}), r.cx);
  if (n < 0) return fail(r, DOS_ACCESS_DENIED);
  r.ax = static_cast<std::uint16_t>(n);
  succeed(r);
}

void seek_handle(Regs& r) {
  int fd = host_fd(r.bx);
  if (fd < 0) return fail(r, DOS_INVALID_HANDLE);
  if (r.al() > 2) return fail(r, 1);
  std::int32_t offset = static_cast<std::int32_t>((std::uint32_t{r.cx} << 16) | r.dx);
  static constexpr int WHENCE[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t pos = ::lseek(fd, offset, WHENCE[r.al()]);
  if (pos < 0) return fail(r, 0x19);  // seek error
  r.ax = static_cast<std::uint16_t>(pos);
  r.dx = static_cast<std::uint16_t>(pos >> 16);
  succeed(r);
}

// Deleting or renaming a file another program holds open is refused, as under SHARE.
std::uint16_t check_removable(const DosPath& p) {
  std::error_code ec;
  if (p.error != 0) return p.error;
  if (p.program) return DOS_ACCESS_DENIED;
  if (!fs::is_regular_file(p.host, ec)) return DOS_FILE_NOT_FOUND;
  if (share_in_use(p.host)) return DOS_ACCESS_DENIED;
  return 0;
}

void delete_file(Regs& r) {
  DosPath p = dos_state().paths.resolve(read_asciz(FarPtr{r.dx, r.ds}));
  if (std::uint16_t e = check_removable(p)) return fail(r, e);
  if (::unlink(p.host.c_str()) != 0) return fail(r, errno_to_dos(errno));
  succeed(r);
}

void rename_file(Regs& r) {
  DosState& st = dos_state();
  DosPath from = st.paths.resolve(read_asciz(FarPtr{r.dx, r.ds}));
  DosPath to = st.paths.resolve(read_asciz(FarPtr{r.di, r.es}));
  if (std::uint16_t e = check_removable(from)) return fail(r, e);
  std::error_code ec;
  if (to.error != 0) return fail(r, to.error);
  if (to.program || fs::exists(to.host, ec)) return fail(r, DOS_ACCESS_DENIED);
  if (::rename(from.host.c_str(), to.host.c_str()) != 0) return fail(r, errno_to_dos(errno));
  succeed(r);
}

void open_with_mode(Regs& r, std::uint8_t mode) {
  std::uint8_t access = mode & 7;
  std::uint8_t sharing = (mode >> 4) & 7;
  if (access > 2 || sharing > 4) return fail(r, DOS_INVALID_ACCESS);
  open_file(r, access, static_cast<DosSharing>(sharing), Creation::open);
}

void current_dir(Regs& r) {
  if (r.dl() != 0 && r.dl() != CURRENT_DRIVE + 1) return fail(r, DOS_INVALID_DRIVE);
  std::string dir = dos_state().paths.current_dir().substr(0, 63);
  std::uint32_t a = FarPtr{r.si, r.ds}.linear();
  for (std::size_t i = 0; i < dir.size(); ++i)
    machine().write8(a + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(dir[i]));
  machine().write8(a + static_cast<std::uint32_t>(dir.size()), 0);
  r.ax = 0x0100;
  succeed(r);
}

void get_date(Regs& r) {
  DosDateTime d = dos_state().clock.at(machine().now());
  r.cx = static_cast<std::uint16_t>(d.year);
  r.set_dh(static_cast<std::uint8_t>(d.month));
  r.set_dl(static_cast<std::uint8_t>(d.day));
  r.set_al(static_cast<std::uint8_t>(d.weekday));
}

void get_time(Regs& r) {
  DosDateTime d = dos_state().clock.at(machine().now());
  r.set_ch(static_cast<std::uint8_t>(d.hour));
  r.set_cl(static_cast<std::uint8_t>(d.minute));
  r.set_dh(static_cast<std::uint8_t>(d.second));
  r.set_dl(static_cast<std::uint8_t>(d.hundredths));
}

void set_date(Regs& r) {
  // DESQview's presence call rides on the set-date function with an impossible date.
  if (r.al() == 0x01 && r.cx == DESQVIEW_CX && r.dx == DESQVIEW_DX && machine().config().desqview) {
    r.ax = DESQVIEW_VERSION;
    r.bx = DESQVIEW_VERSION;
    return;
  }
  bool ok = dos_state().clock.set_date(machine().now(), r.cx, r.dh(), r.dl());
  r.set_al(ok ? 0x00 : 0xFF);
}

void set_time(Regs& r) {
  bool ok = dos_state().clock.set_time(machine().now(), r.ch(), r.cl(), r.dh(), r.dl());
  r.set_al(ok ? 0x00 : 0xFF);
}

void extended_error(Regs& r) {
  const ExtendedError& e = dos_state().last_error;
  r.ax = e.code;
  r.set_bh(e.error_class);
  r.set_bl(e.action);
  r.set_ch(e.locus);
}

void dos_service(Regs& r) {
  Machine& m = machine();
  switch (r.ah()) {
    case 0x02:
      dos_write_console(std::string(1, static_cast<char>(r.dl())));
      break;
    case 0x09: {
      std::string text;
      for (std::uint32_t a = FarPtr{r.dx, r.ds}.linear(); m.read8(a) != '$' && text.size() < 0xFFFF;
           ++a)
        text.push_back(static_cast<char>(m.read8(a)));
      dos_write_console(text);
      break;
    }
    case 0x0C: {
      std::uint32_t bda = BIOS_DATA_SEGMENT * 16u;
      m.write16(bda + BDA_KEYBOARD_HEAD, m.read16(bda + BDA_KEYBOARD_TAIL));
      if (r.al() == 0x01 || r.al() == 0x06 || r.al() == 0x07 || r.al() == 0x08 || r.al() == 0x0A) {
        Regs k;
        k.ax = 0x0000;
        m.int86(0x16, k);
        r.set_al(k.al());
      }
      break;
    }
    case 0x0E:
      r.set_al(LAST_DRIVE);  // only C: is there to select
      break;
    case 0x19:
      r.set_al(CURRENT_DRIVE);
      break;
    case 0x25:
      m.set_vector(r.al(), FarPtr{r.dx, r.ds});
      break;
    case 0x2A:
      get_date(r);
      break;
    case 0x2B:
      set_date(r);
      break;
    case 0x2C:
      get_time(r);
      break;
    case 0x2D:
      set_time(r);
      break;
    case 0x30:
      r.ax = 0x1606;  // DOS 6.22
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x35: {
      FarPtr v = m.get_vector(r.al());
      r.bx = v.offset;
      r.es = v.segment;
      break;
    }
    case 0x3B:
      if (std::uint16_t e = dos_state().paths.change_dir(read_asciz(FarPtr{r.dx, r.ds})))
        return fail(r, e);
      succeed(r);
      break;
    case 0x3C:
      open_file(r, DOS_READ_WRITE, DosSharing::compatibility, Creation::create);
      break;
    case 0x3D:
      open_with_mode(r, r.al());
      break;
    case 0x3E: {
      auto& files = dos_state().files;
      auto it = files.find(r.bx);
      if (it == files.end()) return fail(r, DOS_INVALID_HANDLE);
      ::close(it->second.fd);
      files.erase(it);
      succeed(r);
      break;
    }
    case 0x3F:
      read_handle(r);
      break;
    case 0x40:
      write_handle(r);
      break;
    case 0x41:
      delete_file(r);
      break;
    case 0x42:
      seek_handle(r);
      break;
    case 0x47:
      current_dir(r);
      break;
    case 0x4A:
      dos_state().process.resize(r);
      break;
    case 0x4B:
      dos_state().process.execute(r);
      break;
    case 0x4C:
      halt(r.al());
    case 0x4D:
      dos_state().process.exit_code(r);
      break;
    case 0x51:
    case 0x62:
      r.bx = PSP_SEGMENT;
      break;
    case 0x56:
      rename_file(r);
      break;
    case 0x59:
      extended_error(r);
      break;
    case 0x5B:
      open_file(r, DOS_READ_WRITE, DosSharing::compatibility, Creation::create_new);
      break;
    default:
      fail(r, 1);  // invalid function
      break;
  }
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

void install_dos(Machine& m) {
  m.emplace_component<DosState>(m);
  m.set_vector(0x21, m.install_native(dos_service));
}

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
  return dos_state().process.getenv(name);
}

void dos_set_program_runner(Machine& m, HostProgramRunner runner) {
  if (DosState* st = m.find_component<DosState>()) st->process.set_runner(std::move(runner));
}

void dos_flush_keyboard() {
  Regs r;
  r.ax = 0x0C00;
  machine().int86(0x21, r);
}

void dos_write_console(std::string_view text) {
  Machine& m = machine();
  m.note_stdout(text);
  // The console device writes through the video BIOS teletype.
  for (char c : text) {
    Regs r;
    r.ax = static_cast<std::uint16_t>(0x0E00 | static_cast<std::uint8_t>(c));
    r.bx = 0x0007;
    m.int86(0x10, r);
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

std::uint16_t dos_rename(std::string_view from, std::string_view to) {
  put_name(from);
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
  std::uint32_t block = DOS_TRANSFER_AREA.linear() + 0x100;
  std::uint32_t text = block + 0x20;
  std::size_t n = std::min<std::size_t>(tail.size(), 126);
  m.write8(text, static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i)
    m.write8(text + 1 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(tail[i]));
  m.write8(text + 1 + static_cast<std::uint32_t>(n), '\r');
  m.write16(block, 0);  // the parent's environment
  m.write_far(block + 2, FarPtr::from_linear(text));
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
