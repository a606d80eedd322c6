// DOS services on interrupt 21h: console output, keyboard flush, vectors, files on a host
// folder that is drive C: (with sharing modes kept between processes), the current
// directory, date and time, the program's prefix, environment and memory block, running
// host programs, and the end of the process. The program's side of these calls is
// runtime/dos_calls.h.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host_program.h"
#include "platform/machine.h"

// DOS error codes as returned in AX with carry set.
constexpr std::uint16_t DOS_FILE_NOT_FOUND = 2;
constexpr std::uint16_t DOS_PATH_NOT_FOUND = 3;
constexpr std::uint16_t DOS_TOO_MANY_FILES = 4;
constexpr std::uint16_t DOS_ACCESS_DENIED = 5;
constexpr std::uint16_t DOS_INVALID_HANDLE = 6;
constexpr std::uint16_t DOS_INVALID_FORMAT = 11;
constexpr std::uint16_t DOS_INVALID_ACCESS = 12;
constexpr std::uint16_t DOS_INVALID_DRIVE = 15;
constexpr std::uint16_t DOS_WRITE_FAULT = 29;        // also what a write that did not fit reports
constexpr std::uint16_t DOS_SHARING_VIOLATION = 32;  // from 59h; the open itself returns 5
constexpr std::uint16_t DOS_LOCK_VIOLATION = 33;
constexpr std::uint16_t DOS_FILE_EXISTS = 0x50;

// Open modes (AL of function 3Dh): access in bits 0-2, sharing in bits 4-6.
constexpr std::uint8_t DOS_READ = 0;
constexpr std::uint8_t DOS_WRITE = 1;
constexpr std::uint8_t DOS_READ_WRITE = 2;
constexpr std::uint8_t DOS_DENY_ALL = 0x10;
constexpr std::uint8_t DOS_DENY_WRITE = 0x20;
constexpr std::uint8_t DOS_DENY_READ = 0x30;
constexpr std::uint8_t DOS_DENY_NONE = 0x40;

enum class DosSeek : std::uint8_t { start = 0, current = 1, end = 2 };

// Function 4Ch: the process has ended with this code. The launcher (DOS's parent) catches it.
struct ProgramExit {
  int code;
};

struct DosState;

class Dos {
 public:
  // Takes vector 21h and lays out the program's prefix and environment.
  explicit Dos(Machine& machine);
  ~Dos();  // closes the host files still open
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // How load-and-execute runs a host program (a front-end handing over its terminal).
  void set_program_runner(HostProgramRunner runner);
  // Closes every file the program left open, as DOS does when a process ends: for a PC that
  // runs one program after another.
  void close_files();

 private:
  std::unique_ptr<DosState> state_;
};
