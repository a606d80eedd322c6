// Red zones: guard bytes around every block of the PC's heap and of the EMS allocator. The
// PC's 1 MiB is one host buffer, so a write past a block inside it is invisible to
// AddressSanitizer; the guards make it visible. They are checked on every free and at exit,
// and a damaged guard is reported with the block's owner.
//
// On by default in the sanitizer build (CMake option QUERN_RED_ZONES), and switched in any
// build by the environment: QUERN_RED_ZONES=1 or 0. The choice is taken when a PC's heap is
// built, so one PC never mixes guarded and bare blocks. Without them nothing changes: no
// extra bytes, the same addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

constexpr std::uint32_t RED_ZONE_SIZE = 16;  // guard bytes on each side of a block
constexpr std::uint8_t RED_ZONE_FILL = 0xFD;

// The setting for the next PC: the build's default unless QUERN_RED_ZONES says otherwise, or
// what set_red_zones chose last (tests).
bool red_zones_wanted();
void set_red_zones(std::optional<bool> on);  // nullopt: back to the build and environment

// Names the owner of the blocks allocated while it lives ("sample 3", "pattern 12"); the
// innermost one counts. Without one a block is known by where it was allocated.
class MemoryOwner {
 public:
  explicit MemoryOwner(std::string name);
  ~MemoryOwner();
  MemoryOwner(const MemoryOwner&) = delete;
  MemoryOwner& operator=(const MemoryOwner&) = delete;

 private:
  std::string previous_;
};

// Where an allocation was asked for: a default argument `SourcePlace where = SourcePlace::here()`
// takes the caller's file and line (std::source_location is not in every compiler we use).
struct SourcePlace {
  const char* file = "";
  unsigned line = 0;
  static constexpr SourcePlace here(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) {
    return {file, line};
  }
};

// "sample 3 (module/s3m_loader.cpp:412)": the current owner and the allocation's place.
std::string memory_owner_text(const SourcePlace& where);

// Where reports go. The default writes the line to standard error and aborts, as the host's
// sanitizers do; tests install their own. Returns the reporter it replaced.
using RedZoneReporter = std::function<void(const std::string& line)>;
RedZoneReporter set_red_zone_reporter(RedZoneReporter reporter);
void report_red_zone(const std::string& line);

// Guard bytes: fills both zones, and describes the first damage ("3 bytes past its end",
// "1 byte before its start") or nothing.
void fill_red_zones(std::span<std::uint8_t> before, std::span<std::uint8_t> after);
std::optional<std::string> red_zone_damage(std::span<const std::uint8_t> before,
                                           std::span<const std::uint8_t> after);
