// Red-zone setting, owner names and the guard bytes themselves; see red_zones.h.
#include "platform/runtime/red_zones.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
#ifdef QUERN_RED_ZONES_DEFAULT
constexpr bool BUILD_DEFAULT = true;
#else
constexpr bool BUILD_DEFAULT = false;
#endif

std::optional<bool> forced;
std::string current_owner;

void abort_with(const std::string& line) {
  // stdio rather than iostreams: a program that never reports one sets up no locale for it.
  std::fprintf(stderr, "quern: red zone: %s\n", line.c_str());
  std::abort();
}
RedZoneReporter reporter = abort_with;

std::string plural(std::size_t n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

// The damaged bytes of one zone: how many and the one nearest the block.
struct Damage {
  std::size_t count = 0;
  std::size_t nearest = 0;  // distance from the block's edge, 0 = the adjoining byte
};
Damage damage_of(std::span<const std::uint8_t> zone, bool after_block) {
  Damage d;
  for (std::size_t i = 0; i < zone.size(); ++i) {
    if (zone[i] == RED_ZONE_FILL) continue;
    const std::size_t distance = after_block ? i : zone.size() - 1 - i;
    if (d.count == 0 || distance < d.nearest) d.nearest = distance;
    ++d.count;
  }
  return d;
}
}  // namespace

bool red_zones_wanted() {
  if (forced) return *forced;
  if (const char* env = std::getenv("QUERN_RED_ZONES"); env != nullptr && *env != '\0') {
    return std::string_view(env) != "0";
  }
  return BUILD_DEFAULT;
}

void set_red_zones(std::optional<bool> on) {
  forced = on;
}

MemoryOwner::MemoryOwner(std::string name) : previous_(std::exchange(current_owner, name)) {}

MemoryOwner::~MemoryOwner() {
  current_owner = std::move(previous_);
}

std::string memory_owner_text(const SourcePlace& where) {
  std::string_view file = where.file;
  // The project-relative path is enough to find the call. The project's root is where this
  // file's own path says it is; only a path from elsewhere is cut at its first project folder,
  // which would misread a checkout whose own path holds such a name (/work/fuzz/...).
  constexpr std::string_view SELF = "platform/runtime/red_zones.cpp";
  const std::string_view self = __FILE__;
  const std::string_view root =
      self.ends_with(SELF) ? self.substr(0, self.size() - SELF.size()) : std::string_view();
  if (!root.empty() && file.starts_with(root)) {
    file.remove_prefix(root.size());
  } else {
    std::size_t first = std::string_view::npos;
    for (std::string_view top :
         {"/platform/", "/sound/", "/module/", "/intro/", "/storyview/", "/scroller/", "/screenfx/",
          "/host/", "/door/", "/doorstory/", "/content/", "/tests/", "/fuzz/", "/bench/"}) {
      first = std::min(first, file.find(top));
    }
    if (first != std::string_view::npos) file.remove_prefix(first + 1);
  }
  std::string place = std::string(file) + ":" + std::to_string(where.line);
  return current_owner.empty() ? place : current_owner + " (" + place + ")";
}

RedZoneReporter set_red_zone_reporter(RedZoneReporter r) {
  return std::exchange(reporter, r ? std::move(r) : RedZoneReporter(abort_with));
}

void report_red_zone(const std::string& line) {
  reporter(line);
}

void fill_red_zones(std::span<std::uint8_t> before, std::span<std::uint8_t> after) {
  std::fill(before.begin(), before.end(), RED_ZONE_FILL);
  std::fill(after.begin(), after.end(), RED_ZONE_FILL);
}

std::optional<std::string> red_zone_damage(std::span<const std::uint8_t> before,
                                           std::span<const std::uint8_t> after) {
  const Damage under = damage_of(before, false), over = damage_of(after, true);
  std::string text;
  if (over.count != 0) {
    text = "written past its end (" + plural(over.count, "guard byte") +
           " changed, nearest at end+" + std::to_string(over.nearest) + ")";
  }
  if (under.count != 0) {
    if (!text.empty()) text += " and ";
    text += "written before its start (" + plural(under.count, "guard byte") +
            " changed, nearest at start-" + std::to_string(under.nearest + 1) + ")";
  }
  if (text.empty()) return std::nullopt;
  return text;
}
