// The mouse driver on interrupt 33h; see mouse.h. The host reports an absolute pointer
// position, so the driver keeps that position as it is (a reset does not re-centre a pointer
// the person's hand is holding) and reports it rounded to whole text cells, as drivers do in
// text mode. The pointer itself is drawn by the front-ends from mouse_pointer(), never into
// screen memory, so a program that scrolls under it leaves no trail.
#include "platform/services/mouse.h"

#include <algorithm>

#include "platform/machine.h"

namespace {

constexpr std::uint16_t MOUSE_INSTALLED = 0xFFFF;
constexpr std::uint16_t MOUSE_BUTTON_COUNT = 2;
constexpr std::uint16_t TEXT_CELL = 8;  // driver units per text cell, both ways
constexpr std::uint16_t MAX_X = 79 * TEXT_CELL;
constexpr std::uint16_t MAX_Y = 24 * TEXT_CELL;
// Two reads of an unchanged state this close together mean the program is only polling;
// a program that did real work (a delay, a redraw) between its polls is not idle.
constexpr VirtualTime POLL_IDLE_GAP = NS_PER_MS;

struct MouseDriver {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint8_t buttons = 0;
  int show_count = -1;  // the pointer shows while this is 0
  bool changed = true;  // something moved since the last read of function 03h
  VirtualTime last_read = NEVER;
};

std::uint16_t to_cell(std::uint16_t v, std::uint16_t max) {
  return static_cast<std::uint16_t>(std::min(v, max) / TEXT_CELL * TEXT_CELL);
}

void mouse_service(Machine& m, MouseDriver& d, Regs& r) {
  switch (r.ax) {
    case 0x0000:
      d.show_count = -1;
      d.changed = true;
      r.ax = MOUSE_INSTALLED;
      r.bx = MOUSE_BUTTON_COUNT;
      break;
    case 0x0001:
      if (d.show_count < 0) ++d.show_count;
      break;
    case 0x0002:
      --d.show_count;
      break;
    case 0x0003: {
      VirtualTime now = m.now();
      bool quiet = !d.changed && d.last_read != NEVER && now - d.last_read < POLL_IDLE_GAP;
      d.changed = false;
      d.last_read = now;
      if (quiet) m.idle_wait_for_input();  // only a host report or a scripted event changes it
      r.bx = d.buttons & (MOUSE_LEFT | MOUSE_RIGHT);
      r.cx = to_cell(d.x, MAX_X);
      r.dx = to_cell(d.y, MAX_Y);
      break;
    }
    case 0x0004:
      d.x = std::min(r.cx, MAX_X);
      d.y = std::min(r.dx, MAX_Y);
      d.changed = true;
      break;
    default:
      break;  // functions this driver does not know leave the registers alone
  }
}

}  // namespace

void install_mouse(Machine& m) {
  if (!m.config().mouse) return;
  MouseDriver& d = m.emplace_component<MouseDriver>();
  m.set_vector(0x33, m.install_native([&m, &d](Regs& r) { mouse_service(m, d, r); }));
}

void mouse_set_state(Machine& m, std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
  MouseDriver* d = m.find_component<MouseDriver>();
  if (d == nullptr) return;  // no driver: the movement goes nowhere
  d->x = std::min(x, MAX_X);
  d->y = std::min(y, MAX_Y);
  d->buttons = buttons & (MOUSE_LEFT | MOUSE_RIGHT);
  d->changed = true;
}

MousePointer mouse_pointer(Machine& m) {
  const MouseDriver* d = m.find_component<MouseDriver>();
  if (d == nullptr) return {};
  return {d->show_count == 0, to_cell(d->x, MAX_X), to_cell(d->y, MAX_Y), d->buttons};
}
