// DOS services on interrupt 21h: console output, keyboard flush, vectors, files on a host
// folder that stands for the current directory, the environment and program exit. The
// wrappers below are what the system's run time calls; they go through interrupt 21h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/far_ptr.h"
#include "platform/services/dos_clock.h"

class Machine;

// DOS error codes as returned in AX with carry set.
constexpr std::uint16_t DOS_FILE_NOT_FOUND = 2;
constexpr std::uint16_t DOS_PATH_NOT_FOUND = 3;
constexpr std::uint16_t DOS_TOO_MANY_FILES = 4;
constexpr std::uint16_t DOS_ACCESS_DENIED = 5;
constexpr std::uint16_t DOS_INVALID_HANDLE = 6;
constexpr std::uint16_t DOS_INVALID_ACCESS = 12;
constexpr std::uint16_t DOS_INVALID_DRIVE = 15;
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

void install_dos(Machine& m);

// Where the wrappers place file names for interrupt 21h (a transfer area in low memory).
constexpr FarPtr DOS_TRANSFER_AREA{0x0000, 0x0060};
constexpr std::uint16_t DOS_TRANSFER_SIZE = 0x400;

// Each returns 0 or the DOS error code.
std::uint16_t dos_create(std::string_view name, std::uint16_t& handle);      // 3Ch
std::uint16_t dos_create_new(std::string_view name, std::uint16_t& handle);  // 5Bh
std::uint16_t dos_open(std::string_view name, std::uint8_t mode, std::uint16_t& handle);
std::uint16_t dos_close(std::uint16_t handle);
std::uint16_t dos_read(std::uint16_t handle, FarPtr buffer, std::uint16_t count,
                       std::uint16_t& done);
std::uint16_t dos_write(std::uint16_t handle, FarPtr buffer, std::uint16_t count,
                        std::uint16_t& done);
std::uint16_t dos_seek(std::uint16_t handle, std::int32_t offset, DosSeek from,
                       std::uint32_t& position);
std::uint16_t dos_delete(std::string_view name);
// Convenience over the transfer area for callers whose data lives in host memory.
std::uint16_t dos_read_host(std::uint16_t handle, void* buffer, std::uint32_t count,
                            std::uint32_t& done);
std::uint16_t dos_write_host(std::uint16_t handle, const void* buffer, std::uint32_t count,
                             std::uint32_t& done);

std::uint16_t dos_rename(std::string_view from, std::string_view to);  // 56h
std::string dos_current_dir();                                         // 19h and 47h: "C:\DIR\SUB"
std::uint16_t dos_change_dir(std::string_view name);                   // 3Bh
// The running program's full DOS name, from the tail of its environment block.
std::string dos_program_path();
// 4Bh: runs a program with a command tail; 0 or the DOS error. 4Dh: AH how it ended, AL code.
std::uint16_t dos_exec(std::string_view program, std::string_view tail);
std::uint16_t dos_exit_code();
DosDateTime dos_date_time();  // 2Ah and 2Ch

std::optional<std::string> dos_getenv(std::string_view name);
void dos_flush_keyboard();                                 // function 0Ch with AL = 0
void dos_write_console(std::string_view text);             // handle 1 when it is the console
FarPtr dos_get_vector(std::uint8_t vector);                // 35h
void dos_set_vector(std::uint8_t vector, FarPtr handler);  // 25h
