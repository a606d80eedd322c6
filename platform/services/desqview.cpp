// DESQview's calls; see desqview.h.
#include "platform/services/desqview.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint32_t SCREEN_BYTES = 80 * 25 * 2;
// A program that gives up its slice waits at most this long for the next thing to happen.
constexpr VirtualTime TIME_SLICE = 55 * NS_PER_MS;
}  // namespace

DesqView::DesqView(Machine& m)
    : machine_(m), video_bios_(m.get_vector(0x10)), system_services_(m.get_vector(0x15)) {
  m.set_vector(0x10, m.install_native([this](Regs& r) { video_service(r); }));
  m.set_vector(0x15, m.install_native([this](Regs& r) { system_service(r); }));
}

void DesqView::video_service(Regs& r) {
  Machine& m = machine_;
  if (r.ah() != 0xFE) return m.call_far(video_bios_, r);
  if (!shadow_given_) {  // the shadow starts as what the window shows
    std::memcpy(m.host_ptr(FarPtr{0, DESQVIEW_SHADOW_SEGMENT}), m.host_ptr(m.text_screen_linear()),
                SCREEN_BYTES);
    m.set_text_screen_segment(DESQVIEW_SHADOW_SEGMENT);
    shadow_given_ = true;
  }
  r.es = DESQVIEW_SHADOW_SEGMENT;
  r.di = 0;
}

void DesqView::system_service(Regs& r) {
  Machine& m = machine_;
  if (r.ax != 0x1000) return m.call_far(system_services_, r);
  // The other windows run; this one resumes when something of its own is due.
  m.sti();
  m.wait_until(std::min(m.next_event_time(), m.now() + TIME_SLICE));
}
