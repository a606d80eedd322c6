// The front-end's frame schedule and the silent front-end; see front_end.h.
#include "host/front_end.h"

#include "host/close_signals.h"
#include "platform/chips/vga.h"
#include "platform/pc.h"

namespace {
// The host shows each frame halfway between two retraces, not at the retrace itself: drawing
// takes the program's thread for a while, and a program that has just been let out of its
// retrace wait must not miss the short retrace because the host was busy drawing.
VirtualTime show_time(std::uint64_t frame) {
  return (Vga::retrace_start(frame) + Vga::retrace_start(frame + 1)) / 2;
}
// How late the frame shown at show_time(frame) may be drawn: halfway on to the next retrace.
VirtualTime latest_show_time(std::uint64_t frame) {
  return (show_time(frame) + Vga::retrace_start(frame + 1)) / 2;
}
}  // namespace

std::string ProgramHint::line() const {
  std::string k = keys ? keys() : std::string();
  return k.empty() ? name : name + ": " + k;
}

FrontEnd::FrontEnd(Pc& pc, bool scheduled, bool interactive) : pc_(pc), machine_(pc.machine) {
  if (scheduled) {
    const std::uint64_t n = Vga::frame_at(machine_.now()) + 1;
    next_frame_ = show_time(n);
    latest_frame_ = latest_show_time(n);
  }
  events_ = machine_.add_device(this);
  if (scheduled && interactive) machine_.add_input_source(this);  // a person may type or click
}

Vga* FrontEnd::vga() const {
  return &pc_.vga;
}

void FrontEnd::on_event(VirtualTime when) {
  if (int sig = close_signal_received(); sig != 0 && !machine_.close_requested())
    machine_.request_close(128 + sig);
  frame(when);
  std::uint64_t n = Vga::frame_at(when) + 1;
  if (show_time(n) <= when) ++n;
  next_frame_ = show_time(n);
  latest_frame_ = latest_show_time(n);
}

namespace {

// Shows nothing and hears nobody; with the real clock it still looks for close signals at
// every frame.
class NoneFrontEnd : public FrontEnd {
 public:
  explicit NoneFrontEnd(Pc& pc)
      : FrontEnd(pc, pc.machine.clock().kind() == ClockKind::real, false) {}

 protected:
  void frame(VirtualTime) override {}
};

}  // namespace

std::unique_ptr<FrontEnd> make_none_front_end(Pc& pc) {
  return std::make_unique<NoneFrontEnd>(pc);
}
