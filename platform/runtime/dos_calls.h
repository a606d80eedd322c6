// The program's side of DOS: the calls a run-time library makes through interrupt 21h, with
// names and data placed in a transfer area in low memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/far_ptr.h"
#include "platform/services/dos.h"
#include "platform/services/dos_clock.h"

// Where the wrappers place file names for interrupt 21h (a transfer area in low memory).
constexpr FarPtr DOS_TRANSFER_AREA{0x0000, 0x0060};
constexpr std::uint16_t DOS_TRANSFER_SIZE = 0x400;

// Each returns 0 or the DOS error code.
[[nodiscard]] std::uint16_t dos_create(std::string_view name, std::uint16_t& handle);      // 3Ch
[[nodiscard]] std::uint16_t dos_create_new(std::string_view name, std::uint16_t& handle);  // 5Bh
[[nodiscard]] std::uint16_t dos_open(std::string_view name, std::uint8_t mode,
                                     std::uint16_t& handle);
// 6Ch: opens the file, or creates it where none is, in one call (never emptying one that is
// there, whoever made it a moment before); `mode` as for 3Dh.
[[nodiscard]] std::uint16_t dos_open_or_create(std::string_view name, std::uint8_t mode,
                                               std::uint16_t& handle);
[[nodiscard]] std::uint16_t dos_close(std::uint16_t handle);
[[nodiscard]] std::uint16_t dos_read(std::uint16_t handle, FarPtr buffer, std::uint16_t count,
                                     std::uint16_t& done);
[[nodiscard]] std::uint16_t dos_write(std::uint16_t handle, FarPtr buffer, std::uint16_t count,
                                      std::uint16_t& done);
[[nodiscard]] std::uint16_t dos_seek(std::uint16_t handle, std::int32_t offset, DosSeek from,
                                     std::uint32_t& position);
[[nodiscard]] std::uint16_t dos_delete(std::string_view name);
// 5Ch: locks (or unlocks exactly) `length` bytes from `offset` against other opens of the file.
[[nodiscard]] std::uint16_t dos_lock_range(std::uint16_t handle, std::uint32_t offset,
                                           std::uint32_t length, bool lock);
// Convenience over the transfer area for callers whose data lives in host memory.
[[nodiscard]] std::uint16_t dos_read_host(std::uint16_t handle, void* buffer, std::uint32_t count,
                                          std::uint32_t& done);
[[nodiscard]] std::uint16_t dos_write_host(std::uint16_t handle, const void* buffer,
                                           std::uint32_t count, std::uint32_t& done);

[[nodiscard]] std::uint16_t dos_rename(std::string_view from, std::string_view to);  // 56h
std::string dos_current_dir();                                      // 19h and 47h: "C:\DIR\SUB"
[[nodiscard]] std::uint16_t dos_change_dir(std::string_view name);  // 3Bh
// The running program's full DOS name, from the tail of its environment block.
std::string dos_program_path();
// 4Bh: runs a program with a command tail of at most 126 characters; 0 or the DOS error
// (DOS_INVALID_FORMAT for a longer tail). 4Dh: AH how it ended, AL code.
constexpr std::size_t MAX_COMMAND_TAIL = 126;
[[nodiscard]] std::uint16_t dos_exec(std::string_view program, std::string_view tail);
std::uint16_t dos_exit_code();
DosDateTime dos_date_time();  // 2Ah and 2Ch

// A variable of the program's environment block (names are case-blind).
std::optional<std::string> dos_getenv(std::string_view name);
void dos_flush_keyboard();                                 // function 0Ch with AL = 0
void dos_write_console(std::string_view text);             // handle 1 when it is the console
FarPtr dos_get_vector(std::uint8_t vector);                // 35h
void dos_set_vector(std::uint8_t vector, FarPtr handler);  // 25h
