// The expanded-memory driver (LIM EMS 4.0) on interrupt 67h: logical 16 KiB pages handed out
// per handle and shown through a page frame of four physical pages at E000h. Programs find
// it through the "EMMXXXX0" device header in front of its entry point.
#pragma once

#include <cstdint>
#include <memory>

class Machine;
class EmsDriver;
struct EmsDriverDeleter {
  void operator()(EmsDriver* driver) const;
};
using EmsDriverPtr = std::unique_ptr<EmsDriver, EmsDriverDeleter>;

constexpr std::uint16_t EMS_PAGE_FRAME_SEGMENT = 0xE000;
// The driver's own segment in low memory: device header at offset 0, entry point behind it.
constexpr std::uint16_t EMS_DRIVER_SEGMENT = 0x00C0;
constexpr std::uint16_t EMS_DEVICE_NAME_OFFSET = 0x000A;
constexpr std::uint16_t EMS_ENTRY_OFFSET = 0x0012;
constexpr std::uint32_t EMS_PAGE_SIZE = 16384;
constexpr std::uint8_t EMS_PHYSICAL_PAGES = 4;
constexpr std::uint16_t EMS_MAX_HANDLES = 255;   // handle 0 belongs to the operating system
constexpr std::uint16_t EMS_UNMAP = 0xFFFF;      // logical page for "unmap" in function 44h
constexpr std::uint8_t EMS_MAP_ENTRY_BYTES = 4;  // saved page map: handle, logical page

// Driver status codes returned in AH.
constexpr std::uint8_t EMS_OK = 0x00;
constexpr std::uint8_t EMS_INTERNAL_ERROR = 0x80;
constexpr std::uint8_t EMS_INVALID_HANDLE = 0x83;
constexpr std::uint8_t EMS_UNDEFINED_FUNCTION = 0x84;
constexpr std::uint8_t EMS_NO_MORE_HANDLES = 0x85;
constexpr std::uint8_t EMS_MORE_PAGES_THAN_EXIST = 0x87;
constexpr std::uint8_t EMS_MORE_PAGES_THAN_FREE = 0x88;
constexpr std::uint8_t EMS_ZERO_PAGES = 0x89;
constexpr std::uint8_t EMS_LOGICAL_PAGE_OUT_OF_RANGE = 0x8A;
constexpr std::uint8_t EMS_PHYSICAL_PAGE_OUT_OF_RANGE = 0x8B;
constexpr std::uint8_t EMS_INVALID_SUBFUNCTION = 0x8F;
constexpr std::uint8_t EMS_MAP_ARRAY_CORRUPT = 0xA3;

// Installs the driver with config().ems_kib of expanded memory (whole pages); 0 installs
// nothing, so interrupt 67h stays a bare IRET and detection fails.
// The driver lives as long as the returned pointer.
[[nodiscard]] EmsDriverPtr install_ems(Machine& m);
// Puts the driver back as installed, for a PC that runs one program after another: every
// handle freed, the frame unmapped, and the pages handed out since cleared, so the next
// program finds none of the last one's bytes.
void ems_reset(EmsDriver& driver);
