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

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t FIRST_FILE_HANDLE = 5;  // 0-4: the standard devices
constexpr std::uint16_t MAX_HANDLES = 20;       // the PSP's handle table
constexpr std::uint8_t BDA_KEYBOARD_HEAD = 0x1A;
constexpr std::uint8_t BDA_KEYBOARD_TAIL = 0x1C;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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

void fail(Regs& r, std::uint16_t code) {
  r.ax = code;
  r.set_carry(true);
}

}  // namespace

Dos::Dos(Machine& m) : machine_(m) {
  m.set_vector(0x21, m.install_native([this](Regs& r) { service(r); }));
}

Dos::~Dos() {
  for (auto& [handle, fd] : files_) ::close(fd);
}

std::string Dos::read_asciz(FarPtr p) {
  std::string s;
  for (std::uint32_t a = p.linear(); s.size() < 128; ++a) {
    char c = static_cast<char>(machine_.read8(a));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

// DOS names are case-blind: an existing host entry of any case is the file; a new file takes
// the name as the program spelled it. Drive letters are dropped and ".." never leaves the
// current directory.
fs::path Dos::host_path(const std::string& dos_name, bool& bad_path) {
  std::string name = dos_name;
  if (name.size() >= 2 && name[1] == ':') name = name.substr(2);
  std::replace(name.begin(), name.end(), '\\', '/');
  fs::path dir = machine_.config().dos_dir;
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

bool Dos::allot_handle(Regs& r, int fd) {
  for (std::uint16_t h = FIRST_FILE_HANDLE; h < MAX_HANDLES; ++h) {
    if (!files_.contains(h)) {
      files_[h] = fd;
      r.ax = h;
      r.set_carry(false);
      return true;
    }
  }
  ::close(fd);
  fail(r, DOS_TOO_MANY_FILES);
  return false;
}

void Dos::open_file(Regs& r, int flags) {
  bool bad_path = false;
  fs::path p = host_path(read_asciz(FarPtr{r.dx, r.ds}), bad_path);
  if (bad_path) return fail(r, DOS_PATH_NOT_FOUND);
  std::error_code ec;
  if (fs::is_directory(p, ec)) return fail(r, DOS_ACCESS_DENIED);
  int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return fail(r, errno_to_dos(errno));
  allot_handle(r, fd);
}

int Dos::host_fd(std::uint16_t handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? -1 : it->second;
}

void Dos::write_handle(Regs& r) {
  FarPtr buf{r.dx, r.ds};
  if (r.bx == 1 || r.bx == 2) {
    std::string text(r.cx, '\0');
    for (std::uint16_t i = 0; i < r.cx; ++i)
      text[i] = static_cast<char>(machine_.read8(buf.linear() + i));
    write_console(text);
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
  ssize_t n = ::write(fd, machine_.host_ptr(buf), r.cx);
  if (n < 0) return fail(r, errno_to_dos(errno));
  r.ax = static_cast<std::uint16_t>(n);
  r.set_carry(false);
}

void Dos::read_handle(Regs& r) {
  int fd = host_fd(r.bx);
  if (fd < 0) return fail(r, DOS_INVALID_HANDLE);
  ssize_t n = ::read(fd, machine_.host_ptr(FarPtr{r.dx, r.ds}), r.cx);
  if (n < 0) return fail(r, DOS_ACCESS_DENIED);
  r.ax = static_cast<std::uint16_t>(n);
  r.set_carry(false);
}

void Dos::seek_handle(Regs& r) {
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

void Dos::service(Regs& r) {
  Machine& m = machine_;
  switch (r.ah()) {
    case 0x02:
      write_console(std::string(1, static_cast<char>(r.dl())));
      break;
    case 0x09: {
      std::string text;
      for (std::uint32_t a = FarPtr{r.dx, r.ds}.linear(); m.read8(a) != '$' && text.size() < 0xFFFF;
           ++a)
        text.push_back(static_cast<char>(m.read8(a)));
      write_console(text);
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
      auto it = files_.find(r.bx);
      if (it == files_.end()) return fail(r, DOS_INVALID_HANDLE);
      ::close(it->second);
      files_.erase(it);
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
    case 0x4C:  // the process ends here; the caller's run time has had its say
      throw ProgramExit{r.al()};
    case 0x5B:
      open_file(r, O_RDWR | O_CREAT | O_EXCL);
      break;
    default:
      fail(r, 1);  // invalid function
      break;
  }
}

void Dos::write_console(std::string_view text) {
  Machine& m = machine_;
  m.note_stdout(text);
  // The console device writes through the video BIOS teletype.
  for (char c : text) {
    Regs r;
    r.ax = static_cast<std::uint16_t>(0x0E00 | static_cast<std::uint8_t>(c));
    r.bx = 0x0007;
    m.int86(0x10, r);
  }
}
