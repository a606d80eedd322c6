// The mouse driver on interrupt 33h; see mouse.h. The host reports an absolute pointer
// position, so the driver keeps that position as it is (a reset does not re-centre a pointer
// the person's hand is holding) and reports it rounded to whole text cells, as drivers do in
// text mode. The pointer itself is drawn by the front-ends from mouse_pointer(), never into
// screen memory, so a program that scrolls under it leaves no trail.
#include "platform/services/mouse.h"

#include <algorithm>

namespace {

constexpr std::uint16_t MOUSE_INSTALLED = 0xFFFF;
constexpr std::uint16_t MOUSE_BUTTON_COUNT = 2;
constexpr std::uint16_t TEXT_CELL = 8;  // driver units per text cell, both ways
constexpr std::uint16_t MAX_X = 79 * TEXT_CELL;
constexpr std::uint16_t MAX_Y = 24 * TEXT_CELL;
// Two reads of an unchanged state this close together mean the program is only polling;
// a program that did real work (a delay, a redraw) between its polls is not idle.
constexpr VirtualTime POLL_IDLE_GAP = NS_PER_MS;

std::uint16_t to_cell(std::uint16_t v, std::uint16_t max) {
  return static_cast<std::uint16_t>(std::min(v, max) / TEXT_CELL * TEXT_CELL);
}

}  // namespace

MouseDriver::MouseDriver(Machine& m) : machine_(m) {
  m.set_vector(0x33, m.install_native([this](Regs& r) { service(r); }));
}

void MouseDriver::service(Regs& r) {
  Machine& m = machine_;
  switch (r.ax) {
    case 0x0000:
      show_count_ = -1;
      changed_ = true;
      r.ax = MOUSE_INSTALLED;
      r.bx = MOUSE_BUTTON_COUNT;
      break;
    case 0x0001:
      if (show_count_ < 0) ++show_count_;
      break;
    case 0x0002:
      --show_count_;
      break;
    case 0x0003: {
      VirtualTime now = m.now();
      bool quiet = !changed_ && last_read_ != NEVER && now - last_read_ < POLL_IDLE_GAP;
      changed_ = false;
      last_read_ = now;
      if (quiet) m.idle_wait_for_input();  // only a host report or a scripted event changes it
      r.bx = buttons_ & (MOUSE_LEFT | MOUSE_RIGHT);
      r.cx = to_cell(x_, MAX_X);
      r.dx = to_cell(y_, MAX_Y);
      break;
    }
    case 0x0004:
      x_ = std::min(r.cx, MAX_X);
      y_ = std::min(r.dx, MAX_Y);
      changed_ = true;
      break;
    default:
      break;  // functions this driver does not know leave the registers alone
  }
}

void MouseDriver::set_state(std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
  x_ = std::min(x, MAX_X);
  y_ = std::min(y, MAX_Y);
  buttons_ = buttons & (MOUSE_LEFT | MOUSE_RIGHT);
  changed_ = true;
}

MousePointer MouseDriver::pointer() const {
  return {show_count_ == 0, to_cell(x_, MAX_X), to_cell(y_, MAX_Y), buttons_};
}

void mouse_set_state(MouseDriver* driver, std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
  if (driver != nullptr) driver->set_state(x, y, buttons);
}

MousePointer mouse_pointer(const MouseDriver* driver) {
  return driver != nullptr ? driver->pointer() : MousePointer{};
}
