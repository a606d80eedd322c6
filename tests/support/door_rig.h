// Test doubles for the door library's tests: a FOSSIL driver on interrupt 14h over a scripted
// link, a DOS clock and program loader hooked in front of interrupt 21h, keys typed into the
// BIOS buffer, and a rig that starts the library on a sim machine in a scratch folder.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/support/test_machine.h"

// A FOSSIL driver whose caller is the test: bytes the door sends pile up in `sent`, bytes put
// in `incoming` arrive one per receive call. Lowering DTR drops the carrier.
class FakeFossil {
 public:
  explicit FakeFossil(Machine& m);
  std::string sent;
  std::deque<std::uint8_t> incoming;
  bool carrier = true;
  bool answers = true;  // false: no driver signature, as with no FOSSIL loaded
  int inits = 0, deinits = 0, purges = 0, breaks = 0;
  bool dtr = true;
  std::vector<std::uint16_t> ports_used;  // DX of every call
  void type(std::string_view bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }
  std::function<void()> on_send;  // after each byte sent: the caller reacting to what came

 private:
  void service(Regs& r);
  Machine& machine_;
};

// DOS's date, time and program loading answered by the test, everything else passed on.
class DosHooks {
 public:
  explicit DosHooks(Machine& m);
  std::uint16_t year = 1997;
  std::uint8_t month = 12, day = 25, weekday = 4;
  std::uint8_t hour = 9, minute = 5, second = 7, hundredths = 0;
  struct Exec {
    std::string program, tail;
  };
  std::vector<Exec> execs;
  std::function<void(const Exec&)> on_exec;  // runs "as the child"
  bool take_exec = true;                     // false: DOS itself runs the program

 private:
  void service(Regs& r);
  Machine& machine_;
  FarPtr previous_;
};

void bios_type_key(Machine& m, std::uint16_t word);  // scan code high, character low
void bios_type_text(Machine& m, std::string_view text);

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
