// DESQview's calls; see desqview.h.
#include "platform/services/desqview.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace {

constexpr std::uint32_t SCREEN_BYTES = 80 * 25 * 2;
// A program that gives up its slice waits at most this long for the next thing to happen.
constexpr VirtualTime TIME_SLICE = 55 * NS_PER_MS;

struct DesqView {
  bool shadow_given = false;
  FarPtr video_bios{};
  FarPtr system_services{};
};

void video_service(Machine& m, DesqView& dv, Regs& r) {
  if (r.ah() != 0xFE) return m.call_far(dv.video_bios, r);
  if (!dv.shadow_given) {  // the shadow starts as what the window shows
    std::memcpy(m.host_ptr(FarPtr{0, DESQVIEW_SHADOW_SEGMENT}), m.host_ptr(FarPtr{0, TEXT_SEGMENT}),
                SCREEN_BYTES);
    dv.shadow_given = true;
  }
  r.es = DESQVIEW_SHADOW_SEGMENT;
  r.di = 0;
}

void system_service(Machine& m, DesqView& dv, Regs& r) {
  if (r.ax != 0x1000) return m.call_far(dv.system_services, r);
  // The other windows run; this one resumes when something of its own is due.
  m.sti();
  m.wait_until(std::min(m.next_event_time(), m.now() + TIME_SLICE));
}

}  // namespace

void install_desqview(Machine& m) {
  if (!m.config().desqview) return;
  DesqView& dv = m.emplace_component<DesqView>();
  dv.video_bios = m.get_vector(0x10);
  dv.system_services = m.get_vector(0x15);
  m.set_vector(0x10, m.install_native([&m, &dv](Regs& r) { video_service(m, dv, r); }));
  m.set_vector(0x15, m.install_native([&m, &dv](Regs& r) { system_service(m, dv, r); }));
}

std::uint32_t text_screen_linear(Machine& m) {
  const DesqView* dv = m.find_component<DesqView>();
  std::uint16_t segment =
      dv != nullptr && dv->shadow_given ? DESQVIEW_SHADOW_SEGMENT : TEXT_SEGMENT;
  return std::uint32_t{segment} << 4;
}
