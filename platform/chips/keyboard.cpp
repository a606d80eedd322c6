// The keyboard controller on ports 60h/64h; see keyboard.h.
#include "platform/chips/keyboard.h"

#include "platform/chips/pic.h"

namespace {
// Bytes sent by the keyboard wait in pending_ until an event moves one into the output buffer and
// raises the interrupt. Reading the data port frees the buffer and schedules the next byte.
// next_load_ holds the time of that event, or NEVER when none is due.
constexpr std::uint16_t STATUS_PORT = 0x64;
constexpr int KEYBOARD_IRQ = 1;
constexpr std::uint8_t STATUS_OUTPUT_FULL = 0x01;
constexpr std::uint8_t STATUS_SYSTEM_FLAG = 0x04;  // self-test passed
constexpr std::uint8_t STATUS_UNLOCKED = 0x10;     // the keyboard is not inhibited
}  // namespace

KeyboardController::KeyboardController(Machine& machine, Pic& pic) : machine_(machine), pic_(pic) {
  data_port_ = machine.map_ports(
      KEYBOARD_DATA_PORT, 1, [this](std::uint16_t) { return read_data(); }, nullptr);
  status_port_ = machine.map_ports(
      STATUS_PORT, 1, [this](std::uint16_t) { return read_status(); }, nullptr);
  events_ = machine.add_device(this);
  machine.add_input_source(this);  // bytes still on their way are input to come
}

bool KeyboardController::irq_masked() const {
  return pic_.masked(KEYBOARD_IRQ);
}

void KeyboardController::send(std::uint8_t byte) {
  pending_.push_back(byte);
  // With the buffer full, read_data schedules the next load; with a load already due, its time
  // must not be moved.
  if (!output_full_ && next_load_ == NEVER) {
    next_load_ = machine_.now();
    machine_.reschedule();
  }
}

void KeyboardController::on_event(VirtualTime when) {
  // Cleared first, so the returns below leave no stale event behind.
  next_load_ = NEVER;
  if (pending_.empty()) return;
  std::uint8_t byte = pending_.front();
  pending_.pop_front();
  if (pic_.masked(KEYBOARD_IRQ)) {
    // Nobody takes the byte: it is lost, and the keyboard goes on with the next one.
    ++lost_bytes_;
    // No read will follow a lost byte to schedule the next one, so the event does it itself.
    if (!pending_.empty()) next_load_ = when + BYTE_TIME;
    return;
  }
  output_ = byte;
  output_full_ = true;
  pic_.raise(KEYBOARD_IRQ);
}

std::uint8_t KeyboardController::read_data() {
  // Reading again before a new byte arrives returns the old one and schedules nothing.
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
  // A program polling an empty buffer is waiting, so the machine is told when the next byte is
  // due.
  if (!output_full_) machine_.idle_poll(next_load_);
  return status;
}

void keyboard_key_down(KeyboardController& keyboard, std::uint8_t scan, bool extended) {
  if (extended) keyboard.send(SCAN_EXTENDED_PREFIX);
  keyboard.send(scan);
}

// The prefix is sent again on release, and the break bit goes on the scan code alone.
void keyboard_key_up(KeyboardController& keyboard, std::uint8_t scan, bool extended) {
  if (extended) keyboard.send(SCAN_EXTENDED_PREFIX);
  keyboard.send(scan | SCAN_BREAK_BIT);
}
