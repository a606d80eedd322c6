// The PSP, the environment block and the program's own name; see dos_program.h.
#include "platform/services/dos_program.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/machine.h"
#include "platform/regs.h"

namespace {

constexpr std::size_t DOS_BASE_NAME = 8;
constexpr std::uint16_t PSP_INT20 = 0x20CD;  // every PSP starts with INT 20h

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string program_dos_name(const Machine& m) {
  const std::string& host = m.config().program_path;
  if (host.empty()) return {};
  std::string stem = std::filesystem::path(host).stem().string();
  std::string base;
  for (char c : stem)
    if (std::isalnum(static_cast<unsigned char>(c)) && base.size() < DOS_BASE_NAME) base += c;
  if (base.empty()) base = "PROGRAM";
  return "C:\\" + upper(base) + ".EXE";
}

std::string program_host_file(const Machine& m, std::string_view dos_name) {
  std::string own = program_dos_name(m);
  if (own.empty()) return {};
  std::string asked = upper(dos_name);
  // The name with or without its drive is the same file.
  if (asked == own || asked == own.substr(2)) return m.config().program_path;
  return {};
}

void install_program_block(Machine& m) {
  std::uint32_t psp = std::uint32_t{PSP_SEGMENT} << 4;
  std::uint32_t env = std::uint32_t{ENVIRONMENT_SEGMENT} << 4;
  for (std::uint32_t a = psp; a < env + ENVIRONMENT_BYTES; ++a) m.write8(a, 0);
  m.write16(psp, PSP_INT20);
  m.write16(psp + PSP_ENVIRONMENT, ENVIRONMENT_SEGMENT);
  // The command tail: its length, the text after the program's name (with the blank DOS
  // keeps in front of it), and a CR; at most 126 characters fit.
  std::string tail_text = m.config().command_line.empty() ? "" : " " + m.config().command_line;
  if (tail_text.size() > PSP_COMMAND_TAIL_MAX) tail_text.resize(PSP_COMMAND_TAIL_MAX);
  m.write8(psp + PSP_COMMAND_TAIL, static_cast<std::uint8_t>(tail_text.size()));
  for (std::size_t i = 0; i < tail_text.size(); ++i)
    m.write8(psp + PSP_COMMAND_TAIL + 1 + static_cast<std::uint32_t>(i),
             static_cast<std::uint8_t>(tail_text[i]));
  m.write8(psp + PSP_COMMAND_TAIL + 1 + static_cast<std::uint32_t>(tail_text.size()), '\r');

  // NAME=value strings, an empty one, a word count of 1, then the program's full name.
  std::uint32_t a = env;
  std::uint32_t limit = env + ENVIRONMENT_BYTES;
  auto put = [&](std::string_view s) {
    for (char c : s)
      if (a < limit - 1) m.write8(a++, static_cast<std::uint8_t>(c));
    if (a < limit) m.write8(a++, 0);
  };
  std::string name = program_dos_name(m);
  std::uint32_t tail = 1 + 2 + static_cast<std::uint32_t>(name.size()) + 1;
  for (const auto& [key, value] : m.config().environment) {
    std::string entry = upper(key) + "=" + value;
    if (a + entry.size() + 1 + tail > limit) break;  // what does not fit is left out
    put(entry);
  }
  m.write8(a++, 0);
  m.write16(a, 1);
  a += 2;
  put(name);
}

std::string dos_program_path() {
  Machine& m = machine();
  Regs r;
  r.ax = 0x6200;
  m.int86(0x21, r);
  std::uint32_t env = std::uint32_t{m.read16((std::uint32_t{r.bx} << 4) + PSP_ENVIRONMENT)} << 4;
  std::uint32_t a = env, limit = env + 0x8000;
  // Past the strings: each ends in a NUL, an empty one ends them all.
  while (a < limit && m.read8(a) != 0) {
    while (a < limit && m.read8(a) != 0) ++a;
    ++a;
  }
  a += 1;
  if (m.read16(a) < 1) return {};
  a += 2;
  std::string path;
  while (a < limit && m.read8(a) != 0 && path.size() < 127) path += static_cast<char>(m.read8(a++));
  return path;
}
