// DESQview, present only when the machine is configured with it: the presence call (int 21h
// AX=2B01h, CX='DE', DX='SQ', answered by DOS), the window's shadow screen (int 10h AH=FEh)
// and giving up the rest of the time slice (int 15h AX=1000h). Once a program has asked for
// the shadow screen, that buffer is the window's screen: the machine's text screen segment
// moves there, so the video BIOS, the run time's direct output and the front-ends all use it.
#pragma once

#include <cstdint>

#include "platform/machine.h"

constexpr std::uint16_t DESQVIEW_SHADOW_SEGMENT = 0x0200;  // 4000 bytes in low memory
constexpr std::uint16_t DESQVIEW_VERSION = 0x0234;         // 2.52: BH major, BL minor

class DesqView {
 public:
  // Takes vectors 10h and 15h, passing on every call that is not its own.
  explicit DesqView(Machine& machine);
  DesqView(const DesqView&) = delete;
  DesqView& operator=(const DesqView&) = delete;

 private:
  void video_service(Regs& r);
  void system_service(Regs& r);

  Machine& machine_;
  FarPtr video_bios_{};
  FarPtr system_services_{};
  bool shadow_given_ = false;
};
