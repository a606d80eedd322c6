// The keyboard controller on ports 60h/64h and the host's way of typing; see keyboard.h.
// The BIOS side (interrupts 9 and 16h, translation) is in keyboard_bios.cpp.
#include "platform/chips/keyboard.h"

#include <array>

#include "platform/chips/pic.h"
#include "platform/regs.h"

namespace {
constexpr std::uint16_t DATA_PORT = 0x60;
constexpr std::uint16_t STATUS_PORT = 0x64;
constexpr int KEYBOARD_IRQ = 1;
constexpr std::uint8_t STATUS_OUTPUT_FULL = 0x01;
constexpr std::uint8_t STATUS_SYSTEM_FLAG = 0x04;  // self-test passed
constexpr std::uint8_t STATUS_UNLOCKED = 0x10;     // the keyboard is not inhibited
}  // namespace

KeyboardController::KeyboardController(Machine& machine) : machine_(machine) {
  machine.map_ports(
      DATA_PORT, 1, [this](std::uint16_t) { return read_data(); }, nullptr);
  machine.map_ports(
      STATUS_PORT, 1, [this](std::uint16_t) { return read_status(); }, nullptr);
  machine.add_device(this);
  machine.add_input_source(this);  // bytes still on their way are input to come
}

KeyboardController::~KeyboardController() {
  machine_.remove_device(this);
  machine_.unmap_ports(DATA_PORT, 1);
  machine_.unmap_ports(STATUS_PORT, 1);
}

void KeyboardController::send(std::uint8_t byte) {
  pending_.push_back(byte);
  if (!output_full_ && next_load_ == NEVER) {
    next_load_ = machine_.now();
    machine_.reschedule();
  }
}

void KeyboardController::on_event(VirtualTime when) {
  next_load_ = NEVER;
  if (pending_.empty()) return;
  std::uint8_t byte = pending_.front();
  pending_.pop_front();
  if (machine_.pic().masked(KEYBOARD_IRQ)) {
    // Nobody takes the byte: it is lost, and the keyboard goes on with the next one.
    ++lost_bytes_;
    if (!pending_.empty()) next_load_ = when + BYTE_TIME;
    return;
  }
  output_ = byte;
  output_full_ = true;
  machine_.pic().raise(KEYBOARD_IRQ);
}

std::uint8_t KeyboardController::read_data() {
  if (output_full_) {
    output_full_ = false;
    if (!pending_.empty()) {
      next_load_ = machine_.now() + BYTE_TIME;
      machine_.reschedule();
    }
  }
  return output_;
}

std::uint8_t KeyboardController::read_status() {
  std::uint8_t status =
      STATUS_SYSTEM_FLAG | STATUS_UNLOCKED | (output_full_ ? STATUS_OUTPUT_FULL : 0);
  if (!output_full_) machine_.idle_poll(next_load_);
  return status;
}

namespace {
KeyboardController& controller(Machine& m) {
  return *m.find_component<KeyboardController>();
}

// The modifiers a character needs, tried in this order: none, shift, ctrl, alt.
constexpr std::array<std::uint8_t, 4> MODIFIER_SCANS = {0, SCAN_LEFT_SHIFT, SCAN_CTRL, SCAN_ALT};
constexpr std::array<std::uint8_t, 4> MODIFIER_FLAGS = {0, SHIFT_LEFT, SHIFT_CTRL, SHIFT_ALT};
}  // namespace

void keyboard_key_down(Machine& m, std::uint8_t scan, bool extended) {
  if (extended) controller(m).send(SCAN_EXTENDED_PREFIX);
  controller(m).send(scan);
}

void keyboard_key_up(Machine& m, std::uint8_t scan, bool extended) {
  if (extended) controller(m).send(SCAN_EXTENDED_PREFIX);
  controller(m).send(scan | SCAN_BREAK_BIT);
}

void keyboard_press(Machine& m, PcKey key) {
  if (m.pic().masked(KEYBOARD_IRQ)) {
    controller(m).drop_key();
    return;
  }
  if (key.scan == 0) {
    // A character no key of the layout types (a host's é, say) arrives as Alt+keypad entry
    // would give it: scan code 0 and the character, stored through the BIOS.
    if (key.ascii == 0) return;
    Regs r;
    r.ax = 0x0500;
    r.cx = key.ascii;
    m.int86(0x16, r);
    return;
  }
  std::uint8_t locks = m.read8(BDA_SHIFT_FLAGS) & (SHIFT_NUM_LOCK | SHIFT_CAPS_LOCK);
  std::uint8_t modifier = 0;
  for (std::size_t i = 0; i < MODIFIER_SCANS.size(); ++i) {
    std::uint16_t word = bios_translate_key(key.scan, locks | MODIFIER_FLAGS[i]);
    if (word != 0 && (word & 0xFF) == key.ascii && (word >> 8) == key.scan) {
      modifier = MODIFIER_SCANS[i];
      break;
    }
  }
  if (modifier != 0) keyboard_key_down(m, modifier);
  keyboard_key_down(m, key.scan);
  keyboard_key_up(m, key.scan);
  if (modifier != 0) keyboard_key_up(m, modifier);
}

void install_keyboard_bios(Machine& m);  // keyboard_bios.cpp

void install_keyboard(Machine& m) {
  m.emplace_component<KeyboardController>(m);
  install_keyboard_bios(m);
}
