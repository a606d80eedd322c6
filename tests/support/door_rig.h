// The door library's test rig: the library started on a sim machine in a scratch folder with
// the doubles of door/doubles/ (a FOSSIL driver, DOS clock and loader hooks, BIOS keys) in place.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/doubles/bios_keys.h"
#include "door/doubles/dos_hooks.h"
#include "door/doubles/fake_fossil.h"
#include "platform/machine.h"
#include "tests/support/test_machine.h"

std::filesystem::path door_scratch_dir(const std::string& tag);

// EXITINFO.BBS bytes built in code: all zero but the fields a test sets.
std::vector<std::uint8_t> exitinfo_bytes(
    const std::function<void(std::vector<std::uint8_t>&)>& edit);
void put_pstring_at(std::vector<std::uint8_t>& b, std::size_t at, std::string_view s);
void put_u16_at(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v);

// A sim machine in a scratch folder with the run time, the screen driver and the door
// library started, a fake FOSSIL and the DOS hooks in place.
struct DoorRig {
  explicit DoorRig(const std::string& tag,
                   std::vector<std::pair<std::string, std::string>> environment = {});
  ~DoorRig();
  std::filesystem::path dir;
  MachineConfig config;
  std::optional<TestMachine> machine;
  std::optional<FakeFossil> fossil;
  std::optional<DosHooks> dos;
  void write_file(const std::string& name, std::string_view bytes) const;
  void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Runs body as the program: its exit code (0 when it returns).
  int run(const std::function<void()>& body);
  std::string screen_row(int row) const;  // 1-based, 80 characters
  std::uint8_t attr_at(int column, int row) const;
};
