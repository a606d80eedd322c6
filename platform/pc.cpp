// The standard PC; see pc.h. Each device registers its own ports, vectors and events.
#include "platform/pc.h"

#include "platform/bios_timer.h"
#include "platform/dma8237.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/pit.h"
#include "platform/runtime.h"
#include "platform/sb_dsp.h"
#include "platform/vga.h"

void build_pc(Machine& m) {
  runtime_init();
  m.emplace_component<Pit>(m);
  install_bios_timer(m);
  install_vga(m);
  install_keyboard(m);
  install_heap(m, m.config().heap_kib);
  install_dos(m);
  install_dma(m);
  install_sound_blaster(m);
  install_ems(m);
  install_mouse(m);
}
