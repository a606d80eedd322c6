// DESQview, present only when the machine is configured with it: the presence call (int 21h
// AX=2B01h, CX='DE', DX='SQ', answered by DOS), the window's shadow screen (int 10h AH=FEh)
// and giving up the rest of the time slice (int 15h AX=1000h). Once a program has asked for
// the shadow screen, that buffer is the window's screen: the video BIOS, the run time's
// direct output and the front-ends all use it instead of B800h.
#pragma once

#include <cstdint>

class Machine;

constexpr std::uint16_t DESQVIEW_SHADOW_SEGMENT = 0x0200;  // 4000 bytes in low memory

void install_desqview(Machine& m);
// Linear address of the 80x25 text screen as programs and the person see it now.
std::uint32_t text_screen_linear(Machine& m);
