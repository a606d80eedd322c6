// The program's prefix, environment, memory block and children; see dos_process.h.
#include "platform/services/dos_process.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/machine.h"
#include "platform/services/dos_paths.h"

namespace {

constexpr std::uint16_t DOS_NOT_ENOUGH_MEMORY = 8;
constexpr std::uint16_t DOS_BAD_BLOCK = 9;
constexpr std::uint16_t DOS_FILE_NOT_FOUND = 2;
constexpr std::uint16_t DOS_ACCESS_DENIED = 5;
constexpr std::uint16_t DOS_INVALID_FUNCTION = 1;
constexpr std::uint16_t PSP_MEMORY_TOP = 0x02;
constexpr std::uint16_t PSP_COMMAND_TAIL = 0x80;

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

void fail(Regs& r, std::uint16_t code) {
  r.ax = code;
  r.set_carry(true);
}

std::string read_asciz(Machine& m, FarPtr p, std::size_t max = 128) {
  std::string s;
  for (std::uint32_t a = p.linear(); s.size() < max; ++a) {
    char c = static_cast<char>(m.read8(a));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

}  // namespace

DosProcess::DosProcess(Machine& m, const DosPaths& paths)
    : m_(m),
      paths_(paths),
      paragraphs_(MEMORY_TOP_SEGMENT - PSP_SEGMENT),
      runner_([](const std::vector<std::string>& argv, const std::filesystem::path& dir) {
        return run_host_program(argv, dir);
      }) {
  std::uint32_t psp = FarPtr{0, PSP_SEGMENT}.linear();
  m_.write8(psp, 0xCD);  // INT 20h, as every prefix begins
  m_.write8(psp + 1, 0x20);
  m_.write16(psp + PSP_MEMORY_TOP, MEMORY_TOP_SEGMENT);
  m_.write16(psp + PSP_ENVIRONMENT_FIELD, ENVIRONMENT_SEGMENT);
  // The tail as COMMAND.COM leaves it: a length byte, the text after the program's name with
  // its leading blank, a CR; DOS has room for 126 characters and keeps the first of a longer one.
  const std::string& given = m_.config().command_line;
  std::string tail = given.empty() ? "" : " " + given;
  tail.resize(std::min<std::size_t>(tail.size(), COMMAND_TAIL_MAX));
  m_.write8(psp + PSP_COMMAND_TAIL, static_cast<std::uint8_t>(tail.size()));
  for (std::size_t i = 0; i < tail.size(); ++i)
    m_.write8(psp + PSP_COMMAND_TAIL + 1 + static_cast<std::uint32_t>(i),
              static_cast<std::uint8_t>(tail[i]));
  m_.write8(psp + PSP_COMMAND_TAIL + 1 + static_cast<std::uint32_t>(tail.size()), '\r');
  // NAME=value strings, an empty one, a count of 1 and the program's full name.
  std::string block;
  for (const auto& [key, value] : m_.config().environment) block += upper(key) + "=" + value + '\0';
  block += '\0';
  block += std::string("\x01\x00", 2) + paths_.program_path() + '\0';
  block.resize(std::min<std::size_t>(block.size(), ENVIRONMENT_SIZE));
  std::uint32_t env = FarPtr{0, ENVIRONMENT_SEGMENT}.linear();
  for (std::size_t i = 0; i < block.size(); ++i)
    m_.write8(env + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(block[i]));
}

std::optional<std::string> DosProcess::getenv(std::string_view name) const {
  std::string wanted = upper(name) + "=";
  std::uint32_t a = FarPtr{0, ENVIRONMENT_SEGMENT}.linear();
  std::uint32_t end = a + ENVIRONMENT_SIZE;
  while (a < end && m_.read8(a) != 0) {
    std::string entry = read_asciz(m_, FarPtr::from_linear(a), ENVIRONMENT_SIZE);
    if (upper(entry.substr(0, wanted.size())) == wanted) return entry.substr(wanted.size());
    a += static_cast<std::uint32_t>(entry.size()) + 1;
  }
  return std::nullopt;
}

void DosProcess::resize(Regs& r) {
  if (r.es != PSP_SEGMENT) return fail(r, DOS_BAD_BLOCK);
  std::uint16_t most = MEMORY_TOP_SEGMENT - PSP_SEGMENT;
  if (r.bx > most) {
    fail(r, DOS_NOT_ENOUGH_MEMORY);
    r.bx = most;
    return;
  }
  paragraphs_ = r.bx;
  m_.write16(FarPtr{0, PSP_SEGMENT}.linear() + PSP_MEMORY_TOP,
             static_cast<std::uint16_t>(PSP_SEGMENT + paragraphs_));
  r.set_carry(false);
}

// A DOS command tail has no quoting of its own: words split at blanks, with double quotes
// keeping blanks inside a word, and nothing else interpreted. Only the command interpreter
// named by COMSPEC with "/C" gets the rest of the line as one command for the host's shell,
// as COMMAND.COM would parse it.
std::vector<std::string> DosProcess::command_line(const std::string& program,
                                                  std::string_view tail) const {
  std::vector<std::string> argv{program};
  std::size_t i = tail.find_first_not_of(" \t");
  std::optional<std::string> comspec = getenv("COMSPEC");
  if (comspec && *comspec == program && i != std::string_view::npos && i + 1 < tail.size() &&
      tail[i] == '/' && (tail[i + 1] == 'C' || tail[i + 1] == 'c')) {
    std::size_t rest = tail.find_first_not_of(" \t", i + 2);
    argv.push_back("-c");
    argv.emplace_back(rest == std::string_view::npos ? "" : tail.substr(rest));
    return argv;
  }
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : tail) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) argv.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) argv.push_back(word);
  return argv;
}

void DosProcess::execute(Regs& r) {
  if (r.al() != 0x00) return fail(r, DOS_INVALID_FUNCTION);  // only load and execute
  std::string name = read_asciz(m_, FarPtr{r.dx, r.ds});
  // The tail: a length byte, the text, CR; the parameter block's second field points at it.
  FarPtr block{r.bx, r.es};
  FarPtr tail_ptr = m_.read_far(block.linear() + 2);
  std::uint8_t length = m_.read8(tail_ptr.linear());
  std::string tail;
  for (std::uint8_t k = 0; k < length; ++k) {
    char c = static_cast<char>(m_.read8(tail_ptr.linear() + 1 + k));
    if (c == '\r') break;
    tail.push_back(c);
  }
  // What to run: a host path as COMSPEC gives it, or a program file inside the drive.
  std::string program;
  if (!name.empty() && name[0] == '/') {
    program = name;
  } else {
    DosPath p = paths_.resolve(name);
    std::error_code ec;
    if (p.error != 0 || !std::filesystem::is_regular_file(p.host, ec))
      return fail(r, DOS_FILE_NOT_FOUND);
    program = p.host.string();
  }
  HostProgramResult result = runner_(command_line(program, tail), paths_.current_host_dir());
  if (!result.started)
    return fail(r, result.error == EACCES ? DOS_ACCESS_DENIED : DOS_FILE_NOT_FOUND);
  last_exit_ = static_cast<std::uint16_t>((result.how << 8) | result.code);
  r.set_carry(false);
}

void DosProcess::exit_code(Regs& r) {
  r.ax = last_exit_;
  last_exit_ = 0;
}
