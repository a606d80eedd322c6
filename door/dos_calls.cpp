// DOS calls of the door library; see dos_calls.h.
#include "door/dos_calls.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/runtime/dos_calls.h"

namespace door {

namespace {
// Wraps DOS functions of interrupt 21h as ordinary C++ calls. Each wrapper loads a Regs, passes it
// through call and reads the answer from the copy returned, where a set carry flag means failure.
// Text and the exec block pass through DOS_TRANSFER_AREA, one piece of machine memory shared by
// these functions, so its contents hold only until the next one that uses it.
constexpr std::uint16_t PSP_ENVIRONMENT = 0x2C;  // word: segment of the environment block
constexpr std::size_t MAX_PATH = 127;
constexpr std::size_t MAX_TAIL = 126;  // the command tail's length byte allows no more
// Where the exec call's pieces go inside the transfer area.
constexpr std::uint16_t TAIL_OFFSET = 0x100;
// The pieces must not overlap: the program name takes up to 128 bytes from offset 0, the tail up
// to 128 from 0x100, and the block 14 from here.
constexpr std::uint16_t BLOCK_OFFSET = 0x200;

Regs call(Regs r) {
  machine().int86(0x21, r);
  return r;
}

// Writes up to max + 1 bytes, the closing zero included; longer text is cut without notice.
void put_asciz(std::uint32_t at, std::string_view text, std::size_t max) {
  std::size_t n = std::min(text.size(), max);
  for (std::size_t i = 0; i < n; ++i)
    machine().write8(at + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(text[i]));
  machine().write8(at + static_cast<std::uint32_t>(n), 0);
}

// The limit ends the read even if memory holds no closing zero.
std::string read_asciz(std::uint32_t at, std::size_t max) {
  std::string s;
  while (s.size() < max) {
    auto c = static_cast<char>(machine().read8(at + static_cast<std::uint32_t>(s.size())));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}
}  // namespace

DosDate dos_get_date() {
  Regs r;
  r.ax = 0x2A00;
  r = call(r);
  // On failure all fields are 0, which no real date has, as its month is at least 1.
  if (r.carry()) return {};
  return {r.cx, r.dh(), r.dl(), r.al()};
}

DosTime dos_get_time() {
  Regs r;
  r.ax = 0x2C00;
  r = call(r);
  if (r.carry()) return {};
  return {r.ch(), r.cl(), r.dh(), r.dl()};
}

std::string dos_current_dir() {
  Regs d;
  d.ax = 0x1900;
  d = call(d);
  // DOS counts drives from 0, so 2 becomes 'C'.
  char drive = d.carry() ? 'C' : static_cast<char>('A' + d.al());
  Regs r;
  r.ax = 0x4700;
  r.dx = 0;  // the current drive
  r.ds = DOS_TRANSFER_AREA.segment;
  r.si = DOS_TRANSFER_AREA.offset;
  // Emptied first, so text left by an earlier call cannot be taken for a directory.
  machine().write8(DOS_TRANSFER_AREA.linear(), 0);
  r = call(r);
  if (r.carry()) return {};
  // DOS returns the directory without drive or leading backslash, and nothing for the root, which
  // gives "C:\".
  return std::string(1, drive) + ":\\" + read_asciz(DOS_TRANSFER_AREA.linear(), 64);
}

bool dos_change_dir(std::string_view path) {
  // 3Bh does not change the current drive, so a drive letter needs its own call first: "d:\games"
  // selects drive 3, then the whole path goes to 3Bh. A bare "d:" names no directory and ends
  // here.
  if (path.size() >= 2 && path[1] == ':') {
    Regs d;
    d.set_ah(0x0E);
    char letter = path[0] >= 'a' ? static_cast<char>(path[0] - 'a' + 'A') : path[0];
    d.set_dl(static_cast<std::uint8_t>(letter - 'A'));
    call(d);
    if (path.size() == 2) return true;
  }
  put_asciz(DOS_TRANSFER_AREA.linear(), path, MAX_PATH);
  Regs r;
  r.ax = 0x3B00;
  r.ds = DOS_TRANSFER_AREA.segment;
  r.dx = DOS_TRANSFER_AREA.offset;
  return !call(r).carry();
}

std::uint16_t dos_program_segment() {
  Regs r;
  r.ax = 0x6200;
  r = call(r);
  return r.carry() ? 0 : r.bx;
}

std::string dos_program_path() {
  std::uint16_t psp = dos_program_segment();
  if (psp == 0) return {};
  Machine& m = machine();
  std::uint16_t env = m.read16((std::uint32_t{psp} << 4) + PSP_ENVIRONMENT);
  if (env == 0) return {};
  // The variables end with an empty one; a count word and the program's name follow.
  std::uint32_t a = std::uint32_t{env} << 4;
  // An environment is at most 32 KB, so a block without its double zero ends the search here
  // instead of running on through memory.
  std::uint32_t limit = a + 0x8000;
  while (a < limit && !(m.read8(a) == 0 && m.read8(a + 1) == 0)) ++a;
  if (a >= limit) return {};
  // a stands on the zero that ends the last variable. Two bytes on is the count word, and two more
  // the name; a count of 0 means no name follows.
  a += 2;
  if (m.read16(a) == 0) return {};
  return read_asciz(a + 2, MAX_PATH);
}

// Returns only after the child has ended. True says that it was started and tells nothing of its
// exit code.
bool dos_exec(std::string_view program, std::string_view parameters) {
  Machine& m = machine();
  std::uint32_t area = DOS_TRANSFER_AREA.linear();
  put_asciz(area, program, MAX_PATH);
  std::size_t n = std::min(parameters.size(), MAX_TAIL);
  std::uint32_t tail = area + TAIL_OFFSET;
  // The length leaves out the closing carriage return: "/N 2" is stored as 4, the four characters,
  // then the return. No leading blank is added.
  m.write8(tail, static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i)
    m.write8(tail + 1 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(parameters[i]));
  m.write8(tail + 1 + static_cast<std::uint32_t>(n), '\r');
  std::uint32_t block = area + BLOCK_OFFSET;
  m.write16(block, 0);  // the child gets a copy of our environment
  // The block holds far pointers to the tail at 2 and to the two file control blocks at 6 and 10;
  // the last two are left nil.
  m.write_far(block + 2, FarPtr{static_cast<std::uint16_t>(DOS_TRANSFER_AREA.offset + TAIL_OFFSET),
                                DOS_TRANSFER_AREA.segment});
  m.write_far(block + 6, NIL_PTR);
  m.write_far(block + 10, NIL_PTR);
  Regs r;
  r.ax = 0x4B00;
  r.ds = DOS_TRANSFER_AREA.segment;
  r.dx = DOS_TRANSFER_AREA.offset;
  r.es = DOS_TRANSFER_AREA.segment;
  r.bx = static_cast<std::uint16_t>(DOS_TRANSFER_AREA.offset + BLOCK_OFFSET);
  return !call(r).carry();
}

bool dos_resize_program(std::uint16_t paragraphs) {
  std::uint16_t psp = dos_program_segment();
  if (psp == 0) return false;
  Regs r;
  r.ax = 0x4A00;
  r.es = psp;
  // A paragraph is 16 bytes, so 64 KB is 4096. Shrinking the block is what frees memory for a
  // child of dos_exec.
  r.bx = paragraphs;
  return !call(r).carry();
}

}  // namespace door
