// DOS services on interrupt 21h: console output, keyboard flush, vectors, files on a host
// folder that stands for the current directory, and the end of the process. The program's
// side of these calls is runtime/dos_calls.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/machine.h"

// DOS error codes as returned in AX with carry set.
constexpr std::uint16_t DOS_FILE_NOT_FOUND = 2;
constexpr std::uint16_t DOS_PATH_NOT_FOUND = 3;
constexpr std::uint16_t DOS_TOO_MANY_FILES = 4;
constexpr std::uint16_t DOS_ACCESS_DENIED = 5;
constexpr std::uint16_t DOS_INVALID_HANDLE = 6;
constexpr std::uint16_t DOS_INVALID_ACCESS = 12;
constexpr std::uint16_t DOS_FILE_EXISTS = 0x50;

// Open modes (AL of function 3Dh): access in bits 0-2, sharing in bits 4-6.
constexpr std::uint8_t DOS_READ = 0;
constexpr std::uint8_t DOS_WRITE = 1;
constexpr std::uint8_t DOS_READ_WRITE = 2;

enum class DosSeek : std::uint8_t { start = 0, current = 1, end = 2 };

// Function 4Ch: the process has ended with this code. The launcher (DOS's parent) catches it.
struct ProgramExit {
  int code;
};

class Dos {
 public:
  // Takes vector 21h.
  explicit Dos(Machine& machine);
  ~Dos();  // closes the host files still open
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

 private:
  void service(Regs& r);
  std::string read_asciz(FarPtr p);
  std::filesystem::path host_path(const std::string& dos_name, bool& bad_path);
  bool allot_handle(Regs& r, int fd);
  void open_file(Regs& r, int flags);
  int host_fd(std::uint16_t handle);
  void write_handle(Regs& r);
  void read_handle(Regs& r);
  void seek_handle(Regs& r);
  void write_console(std::string_view text);

  Machine& machine_;
  std::map<std::uint16_t, int> files_;  // DOS handle -> host descriptor
};
