// The door test doubles; see door_rig.h.
#include "tests/support/door_rig.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "door/door_init.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"

std::filesystem::path door_scratch_dir(const std::string& tag) {
  auto p = std::filesystem::temp_directory_path() /
           ("quern_door_" + tag + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

void put_pstring_at(std::vector<std::uint8_t>& b, std::size_t at, std::string_view s) {
  b[at] = static_cast<std::uint8_t>(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) b[at + 1 + i] = static_cast<std::uint8_t>(s[i]);
}

void put_u16_at(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::vector<std::uint8_t> exitinfo_bytes(
    const std::function<void(std::vector<std::uint8_t>&)>& edit) {
  std::vector<std::uint8_t> b(2363, 0);
  if (edit) edit(b);
  return b;
}

DoorRig::DoorRig(const std::string& tag,
                 std::vector<std::pair<std::string, std::string>> environment)
    : dir(door_scratch_dir(tag)) {
  config.dos_dir = dir.string();
  config.environment = std::move(environment);
  machine.emplace(config);
  fossil.emplace(**machine);
  dos.emplace(**machine);
  crt_init();
  door::text_utils_init();
}

DoorRig::~DoorRig() {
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
  for (int c = 0; c < 80; ++c)
    s.push_back(static_cast<char>(const_cast<TestMachine&>(*machine)->read8(
        0xB8000u + static_cast<std::uint32_t>((row - 1) * 160 + c * 2))));
  return s;
}

std::uint8_t DoorRig::attr_at(int column, int row) const {
  return const_cast<TestMachine&>(*machine)->read8(
      0xB8000u + static_cast<std::uint32_t>((row - 1) * 160 + (column - 1) * 2 + 1));
}
