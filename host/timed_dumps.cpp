// Dumps at chosen moments; see timed_dumps.h.
#include "host/timed_dumps.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

TimedDumps::TimedDumps(Machine& machine, std::vector<VirtualTime> times,
                       std::function<void(VirtualTime)> dump)
    : times_(std::move(times)), dump_(std::move(dump)) {
  std::sort(times_.begin(), times_.end());
  events_ = machine.add_device(this);
}

VirtualTime TimedDumps::next_event() const {
  return next_ < times_.size() ? times_[next_] : NEVER;
}

void TimedDumps::on_event(VirtualTime when) {
  while (next_ < times_.size() && times_[next_] <= when) dump_(times_[next_++]);
}

std::variant<std::vector<VirtualTime>, std::string> parse_dump_times(std::string_view text) {
  std::vector<VirtualTime> times;
  if (text.empty()) return std::string("expected one time or more, such as 2s,4s");
  for (bool more = true; more;) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    more = comma != std::string_view::npos;
    if (more) text = text.substr(comma + 1);
    std::uint64_t unit = 0;
    std::string_view number;
    if (item.ends_with("ms")) {
      unit = NS_PER_MS;
      number = item.substr(0, item.size() - 2);
    } else if (item.ends_with("s")) {
      unit = 1000 * NS_PER_MS;
      number = item.substr(0, item.size() - 1);
    } else {
      return "expected a time such as 2s or 500ms, not \"" + std::string(item) + "\"";
    }
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || ec != std::errc{} || end != number.data() + number.size() || value < 0 ||
        value > 1e7)
      return "expected a time such as 2s or 500ms, not \"" + std::string(item) + "\"";
    times.push_back(static_cast<VirtualTime>(value * static_cast<double>(unit)));
  }
  std::sort(times.begin(), times.end());
  return times;
}

std::string dump_name_at(const std::string& file, VirtualTime when) {
  std::filesystem::path p(file);
  std::string stamp = std::string("-").append(std::to_string(when / NS_PER_MS)).append("ms");
  return (p.parent_path() / (p.stem().string() + stamp + p.extension().string())).string();
}
