// Dumps at chosen moments; see timed_dumps.h.
#include "host/timed_dumps.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

TimedDumps::TimedDumps(Machine& machine, std::vector<VirtualTime> times,
                       std::function<void(VirtualTime)> dump)
    : times_(std::move(times)), dump_(std::move(dump)) {
  // next_ walks this list front to back, so the earliest time has to come first.
  std::sort(times_.begin(), times_.end());
  events_ = machine.add_device(this);
}

// The first time not yet dumped, or NEVER once next_ has passed the last.
VirtualTime TimedDumps::next_event() const {
  return next_ < times_.size() ? times_[next_] : NEVER;
}

// Catches up on every time that is due, so equal or overdue times are all dumped in one call. Each
// dump gets the time asked for, not `when`, and next_ moves on before dump_ runs.
void TimedDumps::on_event(VirtualTime when) {
  while (next_ < times_.size() && times_[next_] <= when) dump_(times_[next_++]);
}

std::variant<std::vector<VirtualTime>, std::string> parse_dump_times(std::string_view text) {
  std::vector<VirtualTime> times;
  if (text.empty()) return std::string("expected one time or more, such as 2s,4s");
  // A trailing comma leaves one more, empty item: "2s," fails on "" because it has no unit.
  for (bool more = true; more;) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    more = comma != std::string_view::npos;
    if (more) text = text.substr(comma + 1);
    std::uint64_t unit = 0;
    std::string_view number;
    // Tested before "s", which "500ms" ends with too: the number would be left as "500m" and
    // refused.
    if (item.ends_with("ms")) {
      unit = NS_PER_MS;
      number = item.substr(0, item.size() - 2);
    } else if (item.ends_with("s")) {
      unit = 1000 * NS_PER_MS;
      number = item.substr(0, item.size() - 1);
    } else {
      return "expected a time such as 2s or 500ms, not \"" + std::string(item) + "\"";
    }
    // strtod, not from_chars: the WebAssembly build's C++ library reads no floating point
    // there. Only a plain decimal is let through (no sign, spaces, hex, inf or nan).
    const bool plain = !number.empty() &&
                       (std::isdigit(static_cast<unsigned char>(number[0])) || number[0] == '.') &&
                       number.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
    const std::string digits(number);
    char* end = nullptr;
    const double value = plain ? std::strtod(digits.c_str(), &end) : -1;
    // The end check refuses what strtod reads only in part, such as "1.2.3" or "2-3". The upper
    // limit applies to the number before its unit is multiplied in.
    if (!plain || end != digits.c_str() + digits.size() || value < 0 || value > 1e7)
      return "expected a time such as 2s or 500ms, not \"" + std::string(item) + "\"";
    // "4.5s" becomes 4500 * NS_PER_MS; a fraction below one unit of virtual time is cut off.
    times.push_back(static_cast<VirtualTime>(value * static_cast<double>(unit)));
  }
  std::sort(times.begin(), times.end());
  return times;
}

std::string dump_name_at(const std::string& file, VirtualTime when) {
  std::filesystem::path p(file);
  std::string stamp = std::string("-").append(std::to_string(when / NS_PER_MS)).append("ms");
  // The directory is kept: "out/cells.bin" at 4.5 s gives "out/cells-4500ms.bin".
  return (p.parent_path() / (p.stem().string() + stamp + p.extension().string())).string();
}
