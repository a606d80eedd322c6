// Interrupt 21h over host files; see dos.h.
#include "platform/services/dos.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/machine.h"
#include "platform/services/desqview.h"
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
constexpr std::uint16_t DESQVIEW_CX = 0x4445;  // 'DE'
constexpr std::uint16_t DESQVIEW_DX = 0x5351;  // 'SQ'
constexpr std::uint8_t CURRENT_DRIVE = 2;      // C:
constexpr std::uint8_t LAST_DRIVE = 3;         // A:, B: and C: exist

struct OpenFile {
  int fd = -1;
  ShareLock lock;
};

// What function 59h reports about the last failure.
struct ExtendedError {
  std::uint16_t code = 0;
  std::uint8_t error_class = 0, action = 0, locus = 0;
};

}  // namespace

struct DosState {
  Machine& machine;
  DosPaths paths;
  DosClock clock;
  DosProcess process;
  std::map<std::uint16_t, OpenFile> files;  // DOS handle -> host descriptor and its locks
  ExtendedError last_error;

  explicit DosState(Machine& m)
      : machine(m),
        paths(m.config().dos_dir, m.config().program_name, m.config().program_host_path),
        clock(m.config().dos_date_time),
        process(m, paths) {}
  DosState(const DosState&) = delete;
  DosState& operator=(const DosState&) = delete;
  ~DosState() {
    for (auto& [handle, file] : files) ::close(file.fd);
  }
};

namespace {

std::string read_asciz(DosState& st, FarPtr p) {
  std::string s;
  for (std::uint32_t a = p.linear(); s.size() < 128; ++a) {
    char c = static_cast<char>(st.machine.read8(a));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

// The console device writes through the video BIOS teletype.
void write_console(DosState& st, std::string_view text) {
  st.machine.note_stdout(text);
  for (char c : text) {
    Regs r;
    r.ax = static_cast<std::uint16_t>(0x0E00 | static_cast<std::uint8_t>(c));
    r.bx = 0x0007;
    st.machine.int86(0x10, r);
  }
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
void fail(DosState& st, Regs& r, std::uint16_t code, std::uint16_t extended = 0) {
  r.ax = code;
  r.set_carry(true);
  ExtendedError& e = st.last_error;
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

bool allot_handle(DosState& st, Regs& r, int fd, ShareLock lock) {
  for (std::uint16_t h = FIRST_FILE_HANDLE; h < MAX_HANDLES; ++h) {
    if (!st.files.contains(h)) {
      st.files[h] = OpenFile{fd, std::move(lock)};
      r.ax = h;
      succeed(r);
      return true;
    }
  }
  ::close(fd);
  fail(st, r, DOS_TOO_MANY_FILES);
  return false;
}

enum class Creation { open, create, create_new };

// Opens (3Dh) or creates (3Ch, 5Bh). The sharing check comes before a create truncates, so a
// file someone else holds is never emptied by a refused create.
void open_file(DosState& st, Regs& r, const DosPath& p, std::uint8_t access, DosSharing sharing,
               Creation how) {
  if (p.error != 0) return fail(st, r, p.error);
  std::error_code ec;
  if (p.program) {
    // The executable is the program's own: read it, never change it.
    if (access != DOS_READ || how != Creation::open) return fail(st, r, DOS_ACCESS_DENIED);
    int fd = ::open(p.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(st, r, errno_to_dos(errno));
    allot_handle(st, r, fd, ShareLock());
    return;
  }
  if (fs::is_directory(p.host, ec)) return fail(st, r, DOS_ACCESS_DENIED);
  static constexpr int ACCESS_FLAGS[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  int flags = ACCESS_FLAGS[access] | O_CLOEXEC;
  if (how == Creation::create) flags |= O_CREAT;
  if (how == Creation::create_new) flags |= O_CREAT | O_EXCL;
  int fd = ::open(p.host.c_str(), flags, 0644);
  if (fd < 0) return fail(st, r, errno_to_dos(errno));
  ShareLock lock;
  if (!share_acquire(p.host, access, sharing, lock)) {
    ::close(fd);
    return fail(st, r, DOS_ACCESS_DENIED, DOS_SHARING_VIOLATION);
  }
  if (how == Creation::create && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return fail(st, r, DOS_ACCESS_DENIED);
  }
  allot_handle(st, r, fd, std::move(lock));
}

int host_fd(DosState& st, std::uint16_t handle) {
  auto& files = st.files;
  auto it = files.find(handle);
  return it == files.end() ? -1 : it->second.fd;
}

// A read or write through one open of a range another open has locked (5Ch) is refused.
bool range_locked(DosState& st, std::uint16_t handle, int fd, std::uint16_t count) {
  off_t pos = ::lseek(fd, 0, SEEK_CUR);
  return pos >= 0 && pos <= 0xFFFFFFFF &&
         st.files[handle].lock.range_locked_by_others(static_cast<std::uint32_t>(pos), count);
}

void write_handle(DosState& st, Regs& r) {
  FarPtr buf{r.dx, r.ds};
  if (r.bx == 1 || r.bx == 2) {
    std::string text(r.cx, '\0');
    for (std::uint16_t i = 0; i < r.cx; ++i)
      text[i] = static_cast<char>(st.machine.read8(buf.linear() + i));
    write_console(st, text);
    r.ax = r.cx;
    succeed(r);
    return;
  }
  int fd = host_fd(st, r.bx);
  if (fd < 0) return fail(st, r, DOS_INVALID_HANDLE);
  if (r.cx == 0) {  // a zero-length write truncates at the current position
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(fd, pos) != 0) return fail(st, r, DOS_ACCESS_DENIED);
    r.ax = 0;
    succeed(r);
    return;
  }
  if (range_locked(st, r.bx, fd, r.cx)) return fail(st, r, DOS_ACCESS_DENIED, DOS_LOCK_VIOLATION);
  ssize_t n = ::write(fd, st.machine.host_ptr(buf), r.cx);
  if (n < 0) return fail(st, r, errno_to_dos(errno));
  r.ax = static_cast<std::uint16_t>(n);
  succeed(r);
}

void read_handle(DosState& st, Regs& r) {
  int fd = host_fd(st, r.bx);
  if (fd < 0) return fail(st, r, DOS_INVALID_HANDLE);
  if (range_locked(st, r.bx, fd, r.cx)) return fail(st, r, DOS_ACCESS_DENIED, DOS_LOCK_VIOLATION);
  ssize_t n = ::read(fd, st.machine.host_ptr(FarPtr{r.dx, r.ds}), r.cx);
  if (n < 0) return fail(st, r, DOS_ACCESS_DENIED);
  r.ax = static_cast<std::uint16_t>(n);
  succeed(r);
}

void seek_handle(DosState& st, Regs& r) {
  int fd = host_fd(st, r.bx);
  if (fd < 0) return fail(st, r, DOS_INVALID_HANDLE);
  if (r.al() > 2) return fail(st, r, 1);
  std::int32_t offset = static_cast<std::int32_t>((std::uint32_t{r.cx} << 16) | r.dx);
  static constexpr int WHENCE[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t pos = ::lseek(fd, offset, WHENCE[r.al()]);
  if (pos < 0) return fail(st, r, 0x19);  // seek error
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

void delete_file(DosState& st, Regs& r) {
  DosPath p = st.paths.resolve(read_asciz(st, FarPtr{r.dx, r.ds}));
  if (std::uint16_t e = check_removable(p)) return fail(st, r, e);
  if (::unlink(p.host.c_str()) != 0) return fail(st, r, errno_to_dos(errno));
  succeed(r);
}

void rename_file(DosState& st, Regs& r) {
  DosPath from = st.paths.resolve(read_asciz(st, FarPtr{r.dx, r.ds}));
  DosPath to = st.paths.resolve(read_asciz(st, FarPtr{r.di, r.es}));
  if (std::uint16_t e = check_removable(from)) return fail(st, r, e);
  std::error_code ec;
  if (to.error != 0) return fail(st, r, to.error);
  if (to.program || fs::exists(to.host, ec)) return fail(st, r, DOS_ACCESS_DENIED);
  if (::rename(from.host.c_str(), to.host.c_str()) != 0) return fail(st, r, errno_to_dos(errno));
  succeed(r);
}

void open_with_mode(DosState& st, Regs& r, std::uint8_t mode) {
  std::uint8_t access = mode & 7;
  std::uint8_t sharing = (mode >> 4) & 7;
  if (access > 2 || sharing > 4) return fail(st, r, DOS_INVALID_ACCESS);
  open_file(st, r, st.paths.resolve(read_asciz(st, FarPtr{r.dx, r.ds})), access,
            static_cast<DosSharing>(sharing), Creation::open);
}

// Function 6Ch: open, create or replace in one call, with the sharing mode in BL and what to do
// in DL (low nibble: the file exists, 0 fail, 1 open, 2 replace; high nibble: it does not, 0
// fail, 1 create). CX says what was done: 1 opened, 2 created, 3 replaced.
void extended_open(DosState& st, Regs& r) {
  std::uint8_t access = r.bl() & 7;
  std::uint8_t sharing = (r.bl() >> 4) & 7;
  std::uint8_t if_exists = r.dl() & 0x0F, if_missing = r.dl() >> 4;
  if (access > 2 || sharing > 4 || if_exists > 2 || if_missing > 1)
    return fail(st, r, DOS_INVALID_ACCESS);
  DosPath p = st.paths.resolve(read_asciz(st, FarPtr{r.si, r.ds}));
  if (p.error != 0) return fail(st, r, p.error);
  std::error_code ec;
  bool exists = p.program || fs::exists(p.host, ec);
  if (exists && if_exists == 0) return fail(st, r, DOS_FILE_EXISTS);
  if (!exists && if_missing == 0) return fail(st, r, DOS_FILE_NOT_FOUND);
  Creation how = !exists          ? Creation::create_new
                 : if_exists == 2 ? Creation::create
                                  : Creation::open;
  open_file(st, r, p, access, static_cast<DosSharing>(sharing), how);
  // Another process made the file between the look and the create: it is opened as one that
  // was there, as the one call promises.
  if (how == Creation::create_new && r.carry() && r.ax == DOS_FILE_EXISTS && if_exists == 1) {
    exists = true;
    open_file(st, r, p, access, static_cast<DosSharing>(sharing), Creation::open);
  }
  if (!r.carry()) r.cx = !exists ? 2 : if_exists == 2 ? 3 : 1;
}

constexpr int LOCK_RETRIES = 200;
constexpr std::chrono::milliseconds LOCK_RETRY_DELAY{1};

// Function 5Ch: AL 0 locks, 1 unlocks CX:DX for SI:DI bytes of handle BX's file.
void record_lock(DosState& st, Regs& r) {
  if (r.al() > 1) return fail(st, r, 1);
  auto it = st.files.find(r.bx);
  if (it == st.files.end()) return fail(st, r, DOS_INVALID_HANDLE);
  std::uint32_t offset = (std::uint32_t{r.cx} << 16) | r.dx;
  std::uint32_t length = (std::uint32_t{r.si} << 16) | r.di;
  if (r.al() == 1) {
    if (!it->second.lock.unlock_range(offset, length)) return fail(st, r, DOS_LOCK_VIOLATION);
    return succeed(r);
  }
  // As DOS does with its sharing retry count, a lock another process holds is tried again a
  // while before the violation is reported: such a lock is held for a moment, which the
  // host's scheduler may stretch to milliseconds. The wait is the host's, not virtual time.
  for (int retry = 0; !it->second.lock.lock_range(offset, length); ++retry) {
    if (retry == LOCK_RETRIES) return fail(st, r, DOS_LOCK_VIOLATION);
    std::this_thread::sleep_for(LOCK_RETRY_DELAY);
  }
  succeed(r);
}

void current_dir(DosState& st, Regs& r) {
  if (r.dl() != 0 && r.dl() != CURRENT_DRIVE + 1) return fail(st, r, DOS_INVALID_DRIVE);
  std::string dir = st.paths.current_dir().substr(0, 63);
  std::uint32_t a = FarPtr{r.si, r.ds}.linear();
  for (std::size_t i = 0; i < dir.size(); ++i)
    st.machine.write8(a + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(dir[i]));
  st.machine.write8(a + static_cast<std::uint32_t>(dir.size()), 0);
  r.ax = 0x0100;
  succeed(r);
}

void get_date(DosState& st, Regs& r) {
  DosDateTime d = st.clock.at(st.machine.now());
  r.cx = static_cast<std::uint16_t>(d.year);
  r.set_dh(static_cast<std::uint8_t>(d.month));
  r.set_dl(static_cast<std::uint8_t>(d.day));
  r.set_al(static_cast<std::uint8_t>(d.weekday));
}

void get_time(DosState& st, Regs& r) {
  DosDateTime d = st.clock.at(st.machine.now());
  r.set_ch(static_cast<std::uint8_t>(d.hour));
  r.set_cl(static_cast<std::uint8_t>(d.minute));
  r.set_dh(static_cast<std::uint8_t>(d.second));
  r.set_dl(static_cast<std::uint8_t>(d.hundredths));
}

void set_date(DosState& st, Regs& r) {
  // DESQview's presence call rides on the set-date function with an impossible date.
  if (r.al() == 0x01 && r.cx == DESQVIEW_CX && r.dx == DESQVIEW_DX &&
      st.machine.config().desqview) {
    r.ax = DESQVIEW_VERSION;
    r.bx = DESQVIEW_VERSION;
    return;
  }
  bool ok = st.clock.set_date(st.machine.now(), r.cx, r.dh(), r.dl());
  r.set_al(ok ? 0x00 : 0xFF);
}

void set_time(DosState& st, Regs& r) {
  bool ok = st.clock.set_time(st.machine.now(), r.ch(), r.cl(), r.dh(), r.dl());
  r.set_al(ok ? 0x00 : 0xFF);
}

void extended_error(DosState& st, Regs& r) {
  const ExtendedError& e = st.last_error;
  r.ax = e.code;
  r.set_bh(e.error_class);
  r.set_bl(e.action);
  r.set_ch(e.locus);
}

void dos_service(DosState& st, Regs& r) {
  Machine& m = st.machine;
  switch (r.ah()) {
    case 0x02:
      write_console(st, std::string(1, static_cast<char>(r.dl())));
      break;
    case 0x09: {
      std::string text;
      for (std::uint32_t a = FarPtr{r.dx, r.ds}.linear(); m.read8(a) != '$' && text.size() < 0xFFFF;
           ++a)
        text.push_back(static_cast<char>(m.read8(a)));
      write_console(st, text);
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
      get_date(st, r);
      break;
    case 0x2B:
      set_date(st, r);
      break;
    case 0x2C:
      get_time(st, r);
      break;
    case 0x2D:
      set_time(st, r);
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
      if (std::uint16_t e = st.paths.change_dir(read_asciz(st, FarPtr{r.dx, r.ds})))
        return fail(st, r, e);
      succeed(r);
      break;
    case 0x3C:
      open_file(st, r, st.paths.resolve(read_asciz(st, FarPtr{r.dx, r.ds})), DOS_READ_WRITE,
                DosSharing::compatibility, Creation::create);
      break;
    case 0x3D:
      open_with_mode(st, r, r.al());
      break;
    case 0x3E: {
      auto& files = st.files;
      auto it = files.find(r.bx);
      if (it == files.end()) return fail(st, r, DOS_INVALID_HANDLE);
      ::close(it->second.fd);
      files.erase(it);
      succeed(r);
      break;
    }
    case 0x3F:
      read_handle(st, r);
      break;
    case 0x40:
      write_handle(st, r);
      break;
    case 0x41:
      delete_file(st, r);
      break;
    case 0x42:
      seek_handle(st, r);
      break;
    case 0x47:
      current_dir(st, r);
      break;
    case 0x4A:
      st.process.resize(r);
      break;
    case 0x4B:
      st.process.execute(r);
      break;
    case 0x4C:  // the process ends here; the caller's run time has had its say
      throw ProgramExit{r.al()};
    case 0x4D:
      st.process.exit_code(r);
      break;
    case 0x51:
    case 0x62:
      r.bx = PSP_SEGMENT;
      break;
    case 0x56:
      rename_file(st, r);
      break;
    case 0x59:
      extended_error(st, r);
      break;
    case 0x5C:
      record_lock(st, r);
      break;
    case 0x6C:
      extended_open(st, r);
      break;
    case 0x5B:
      open_file(st, r, st.paths.resolve(read_asciz(st, FarPtr{r.dx, r.ds})), DOS_READ_WRITE,
                DosSharing::compatibility, Creation::create_new);
      break;
    default:
      fail(st, r, 1);  // invalid function
      break;
  }
}

}  // namespace

Dos::Dos(Machine& m) : state_(std::make_unique<DosState>(m)) {
  m.set_vector(0x21, m.install_native([this](Regs& r) { dos_service(*state_, r); }));
}

Dos::~Dos() = default;

void Dos::set_program_runner(HostProgramRunner runner) {
  state_->process.set_runner(std::move(runner));
}

void Dos::close_files() {
  for (auto& [handle, file] : state_->files) ::close(file.fd);
  state_->files.clear();
}
