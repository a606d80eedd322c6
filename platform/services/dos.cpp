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
#include "platform/services/dos_program.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t FIRST_FILE_HANDLE = 5;  // 0-4: the standard devices
constexpr std::uint16_t MAX_HANDLES = 20;       // the PSP's handle table
constexpr std::uint8_t BDA_KEYBOARD_HEAD = 0x1A;
constexpr std::uint8_t BDA_KEYBOARD_TAIL = 0x1C;

struct DosState {
  std::map<std::uint16_t, int> files;  // DOS handle -> host descriptor
  DosState() = default;
  DosState(const DosState&) = delete;
  DosState& operator=(const DosState&) = delete;
  ~DosState() {
    for (auto& [handle, fd] : files) ::close(fd);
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

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// DOS names are case-blind: an existing host entry of any case is the file; a new file takes
// the name as the program spelled it. Drive letters are dropped and ".." never leaves the
// current directory.
fs::path host_path(const std::string& dos_name, bool& bad_path) {
  std::string name = dos_name;
  if (name.size() >= 2 && name[1] == ':') name = name.substr(2);
  std::replace(name.begin(), name.end(), '\\', '/');
  fs::path dir = machine().config().dos_dir;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  bad_path = parts.empty();
  fs::path p = dir;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    fs::path exact = p / parts[i];
    std::error_code ec;
    if (!fs::exists(exact, ec) && fs::is_directory(p, ec)) {
      for (const auto& entry : fs::directory_iterator(p, ec)) {
        if (lower(entry.path().filename().string()) == lower(parts[i])) {
          exact = entry.path();
          break;
        }
      }
    }
    p = exact;
    if (i + 1 < parts.size() && !fs::is_directory(p, ec)) bad_path = true;
  }
  return p;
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

void fail(Regs& r, std::uint16_t code) {
  r.ax = code;
  r.set_carry(true);
}

bool allot_handle(Regs& r, int fd) {
  DosState& st = dos_state();
  for (std::uint16_t h = FIRST_FILE_HANDLE; h < MAX_HANDLES; ++h) {
    if (!st.files.contains(h)) {
      st.files[h] = fd;
      r.ax = h;
      r.set_carry(false);
      return true;
    }
  }
  ::close(fd);
  fail(r, DOS_TOO_MANY_FILES);
  return false;
}

void open_file(Regs& r, int flags) {
  std::string name = read_asciz(FarPtr{r.dx, r.ds});
  if (std::string own = program_host_file(machine(), name); !own.empty()) {
    // The program's own file is there to be read, never written or replaced.
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0) return fail(r, DOS_ACCESS_DENIED);
    int fd = ::open(own.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(r, errno_to_dos(errno));
    allot_handle(r, fd);
    return;
  }
  bool bad_path = false;
  fs::path p = host_path(name, bad_path);
  if (bad_path) return fail(r, DOS_PATH_NOT_FOUND);
  std::error_code ec;
  if (fs::is_directory(p, ec)) return fail(r, DOS_ACCESS_DENIED);
  int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return fail(r, errno_to_dos(errno));
  allot_handle(r, fd);
}

int host_fd(std::uint16_t handle) {
  auto& files = dos_state().files;
  auto it = files.find(handle);
  return it == files.end() ? -1 : it->second;
}

void write_handle(Regs& r) {
  FarPtr buf{r.dx, r.ds};
  if (r.bx == 1 || r.bx == 2) {
    std::string text(r.cx, '\0');
    for (std::uint16_t i = 0; i < r.cx; ++i)
      text[i] = static_cast<char>(machine().read8(buf.linear() + i));
    dos_write_console(text);
    r.ax = r.cx;
    r.set_carry(false);
    return;
  }
  int fd = host_fd(r.bx);
  if (fd < 0) return fail(r, DOS_INVALID_HANDLE);
  if (r.cx == 0) {  // a zero-length write truncates at the current position
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(fd, pos) != 0) return fail(r, DOS_ACCESS_DENIED);
    r.ax = 0;
    r.set_carry(false);
    return;
  }
  ssize_t n = ::write(fd, machine().host_ptr(buf), r.cx);
  if (n < 0) return fail(r, errno_to_dos(errno));
  r.ax = static_cast<std::uint16_t>(n);
  r.set_carry(false);
}

void read_handle(Regs& r) {
  int fd = host_fd(r.bx);
  if (fd < 0) return fail(r, DOS_INVALID_HANDLE);
  ssize_t n = ::read(fd, machine().host_ptr(FarPtr{r.dx, r.ds}), r.cx);
  if (n < 0) return fail(r, DOS_ACCESS_DENIED);
  r.ax = static_cast<std::uint16_t>(n);
  r.set_carry(false);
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
  r.set_carry(false);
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
    case 0x25:
      m.set_vector(r.al(), FarPtr{r.dx, r.ds});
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
    case 0x3C:
      open_file(r, O_RDWR | O_CREAT | O_TRUNC);
      break;
    case 0x3D: {
      std::uint8_t access = r.al() & 7;
      if (access > 2) return fail(r, DOS_INVALID_ACCESS);
      static constexpr int FLAGS[3] = {O_RDONLY, O_WRONLY, O_RDWR};
      open_file(r, FLAGS[access]);
      break;
    }
    case 0x3E: {
      auto& files = dos_state().files;
      auto it = files.find(r.bx);
      if (it == files.end()) return fail(r, DOS_INVALID_HANDLE);
      ::close(it->second);
      files.erase(it);
      r.set_carry(false);
      break;
    }
    case 0x3F:
      read_handle(r);
      break;
    case 0x40:
      write_handle(r);
      break;
    case 0x41: {
      bool bad_path = false;
      fs::path p = host_path(read_asciz(FarPtr{r.dx, r.ds}), bad_path);
      if (bad_path) return fail(r, DOS_PATH_NOT_FOUND);
      std::error_code ec;
      if (!fs::is_regular_file(p, ec)) return fail(r, DOS_FILE_NOT_FOUND);
      if (::unlink(p.c_str()) != 0) return fail(r, errno_to_dos(errno));
      r.set_carry(false);
      break;
    }
    case 0x42:
      seek_handle(r);
      break;
    case 0x4C:
      halt(r.al());
    case 0x5B:
      open_file(r, O_RDWR | O_CREAT | O_EXCL);
      break;
    case 0x62:
      r.bx = PSP_SEGMENT;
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
  m.emplace_component<DosState>();
  install_program_block(m);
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
