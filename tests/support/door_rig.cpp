// The door test doubles; see door_rig.h.
#include "tests/support/door_rig.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "door/door_init.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"

namespace {
// The BIOS keyboard buffer: head and tail are offsets into the data area at 0040h.
constexpr std::uint32_t BDA_HEAD = 0x41A, BDA_TAIL = 0x41C;
// BUFFER_END is one past the last slot: 32 bytes, or 16 words, of which one stays free to tell
// full from empty.
constexpr std::uint16_t BUFFER_START = 0x1E, BUFFER_END = 0x3E;
}  // namespace

// The handler captures this object, so it must stay alive and in place while the machine can raise
// interrupt 14h.
FakeFossil::FakeFossil(Machine& m) : machine_(m) {
  m.set_vector(0x14, m.install_native([this](Regs& r) { service(r); }));
}

void FakeFossil::service(Regs& r) {
  ports_used.push_back(r.dx);
  switch (r.ah()) {
    // Without carrier the byte is lost, but on_send still runs. It runs before the status is
    // built, so a hook that drops carrier shows in this same answer.
    case 0x01:
      if (carrier) sent.push_back(static_cast<char>(r.al()));
      if (on_send) on_send();
      r.ax = 0x6000 | (carrier ? 0x80 : 0);
      break;
    case 0x02:
      // An empty queue answers 0 at once instead of waiting for a byte.
      if (incoming.empty()) {
        r.ax = 0;
      } else {
        r.ax = incoming.front();
        incoming.pop_front();
      }
      break;
    case 0x03:
      // Bit 80h follows carrier and bit 100h says input is waiting: a connected line reads 6088h
      // when quiet and 6188h with a byte queued.
      r.ax = 0x4000 | 0x2000 | (carrier ? 0x80 : 0) | (incoming.empty() ? 0 : 0x100) | 0x08;
      // Nothing waiting: the answer stays so until something outside changes it, as a real
      // driver's does, so a polling door lets virtual time move on.
      if (incoming.empty()) machine_.idle_poll(NEVER);
      break;
    case 0x04:
      ++inits;
      // 1954h is the signature by which a FOSSIL driver makes itself known; clearing `answers`
      // plays a machine without one.
      r.ax = answers ? 0x1954 : 0;
      break;
    case 0x05:
      ++deinits;
      break;
    case 0x06:
      dtr = r.al() != 0;
      // Lowering DTR hangs up. Raising it again does not restore carrier; the test must set that
      // itself.
      if (!dtr) carrier = false;
      break;
    case 0x09:
      ++purges;
      break;
    case 0x1A:
      if (r.al() == 1) ++breaks;
      break;
    default:
      break;
  }
}

// previous_ is read before the new vector is set, so it holds the earlier handler and not this
// one.
DosHooks::DosHooks(Machine& m) : machine_(m), previous_(m.get_vector(0x21)) {
  m.set_vector(0x21, m.install_native([this](Regs& r) { service(r); }));
}

// Cases that return have answered the call themselves; those that break fall through to the
// earlier handler, with the registers untouched.
void DosHooks::service(Regs& r) {
  switch (r.ah()) {
    case 0x2A:
      r.cx = year;
      r.set_dh(month);
      r.set_dl(day);
      r.set_al(weekday);
      r.set_carry(false);
      return;
    case 0x2C:
      r.set_ch(hour);
      r.set_cl(minute);
      r.set_dh(second);
      r.set_dl(hundredths);
      r.set_carry(false);
      return;
    case 0x4B: {
      if (!take_exec) break;
      Exec e;
      // DS:DX points to the program's name, ended by a zero byte.
      for (std::uint32_t a = FarPtr{r.dx, r.ds}.linear(); machine_.read8(a) != 0; ++a)
        e.program.push_back(static_cast<char>(machine_.read8(a)));
      // ES:BX points to the parameter block, whose far pointer at offset 2 leads to the command
      // tail: a count byte, then that many characters. A count of 3 before "abc" gives "abc".
      FarPtr tail = machine_.read_far(FarPtr{r.bx, r.es}.linear() + 2);
      std::uint8_t n = machine_.read8(tail.linear());
      for (std::uint8_t i = 0; i < n; ++i)
        e.tail.push_back(static_cast<char>(machine_.read8(tail.linear() + 1 + i)));
      // Recorded before on_exec runs, so the hook can already find this call in the list. Nothing
      // is really started, yet the caller is told it succeeded.
      execs.push_back(e);
      if (on_exec) on_exec(e);
      r.set_carry(false);
      return;
    }
    default:
      break;
  }
  machine_.call_far(previous_, r);
}

void bios_type_key(Machine& m, std::uint16_t word) {
  std::uint16_t tail = m.read16(BDA_TAIL);
  // The tail wraps at the end: from 3Ch the next slot would be 3Eh, so it becomes 1Eh. If that is
  // where the head stands, the key is dropped.
  auto next = static_cast<std::uint16_t>(tail + 2 >= BUFFER_END ? BUFFER_START : tail + 2);
  if (next == m.read16(BDA_HEAD)) return;  // full
  m.write16(0x400u + tail, word);
  m.write16(BDA_TAIL, next);
}

void bios_type_text(Machine& m, std::string_view text) {
  // The cast keeps characters above 7Fh from sign-extending into the high byte, so the scan code
  // is always zero.
  for (char c : text) bios_type_key(m, static_cast<std::uint8_t>(c));
}

// One tag gives one folder per process and the folder is emptied here, so two rigs alive together
// need different tags.
std::filesystem::path door_scratch_dir(const std::string& tag) {
  auto p = std::filesystem::temp_directory_path() /
           ("quern_door_" + tag + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// The length byte comes first. The text must be at most 255 bytes and fit in b, which is not
// grown; bytes after it keep their old values.
void put_pstring_at(std::vector<std::uint8_t>& b, std::size_t at, std::string_view s) {
  b[at] = static_cast<std::uint8_t>(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) b[at + 1 + i] = static_cast<std::uint8_t>(s[i]);
}

// Low byte first: 1234h is stored as 34h, 12h.
void put_u16_at(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::vector<std::uint8_t> exitinfo_bytes(
    const std::function<void(std::vector<std::uint8_t>&)>& edit) {
  // Fields that `edit` leaves alone are zero.
  std::vector<std::uint8_t> b(2363, 0);
  if (edit) edit(b);
  return b;
}

DoorRig::DoorRig(const std::string& tag,
                 std::vector<std::pair<std::string, std::string>> environment)
    : dir(door_scratch_dir(tag)) {
  // The configuration must be filled before the machine is built from it, and the machine must
  // exist before the two doubles can hook its interrupts.
  config.dos_dir = dir.string();
  config.environment = std::move(environment);
  machine.emplace(config);
  fossil.emplace(**machine);
  dos.emplace(**machine);
  crt_init();
  door::text_utils_init();
}

DoorRig::~DoorRig() {
  // Taken down in reverse: the doubles refer to the machine, and the machine uses the folder as
  // its DOS directory, so the folder goes last.
  dos.reset();
  fossil.reset();
  machine.reset();
  std::filesystem::remove_all(dir);
}

void DoorRig::write_file(const std::string& name, std::string_view bytes) const {
  std::filesystem::create_directories((dir / name).parent_path());
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

void DoorRig::write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  write_file(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string DoorRig::read_file(const std::string& name) const {
  std::ifstream in(dir / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool DoorRig::exists(const std::string& name) const {
  return std::filesystem::exists(dir / name);
}

// A body that returns normally reaches halt(0) and gives 0; one that halts earlier gives its own
// code. Other exceptions pass through to the test.
int DoorRig::run(const std::function<void()>& body) {
  try {
    door::door_init();
    body();
    halt(0);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

std::string DoorRig::screen_row(int row) const {
  std::string s;
  // A row is 160 bytes, character and attribute in turn, so row 2 starts at B80A0h.
  for (int c = 0; c < 80; ++c)
    s.push_back(static_cast<char>(const_cast<TestMachine&>(*machine)->read8(
        0xB8000u + static_cast<std::uint32_t>((row - 1) * 160 + c * 2))));
  return s;
}

// The attribute is the odd byte of each pair: column 1 of row 1 is at B8001h. Note that the column
// comes first here.
std::uint8_t DoorRig::attr_at(int column, int row) const {
  return const_cast<TestMachine&>(*machine)->read8(
      0xB8000u + static_cast<std::uint32_t>((row - 1) * 160 + (column - 1) * 2 + 1));
}
