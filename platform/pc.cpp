// The standard PC; see pc.h. Each device registers its own ports, vectors and events.
#include "platform/pc.h"

#include "platform/chips/dma8237.h"
#include "platform/chips/keyboard.h"
#include "platform/chips/pit.h"
#include "platform/chips/sb_dsp.h"
#include "platform/chips/uart.h"
#include "platform/chips/vga.h"
#include "platform/machine.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "platform/services/bios_timer.h"
#include "platform/services/desqview.h"
#include "platform/services/dos.h"
#include "platform/services/ems.h"
#include "platform/services/fossil.h"
#include "platform/services/mouse.h"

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
  install_uart(m, m.config().serial_link);
  if (m.config().serial_link != nullptr) install_fossil(m);
  install_desqview(m);
}
