// FOSSIL calls and the operations built on them; see comm.h.
#include "door/comm.h"

#include "door/door_state.h"
#include "platform/machine.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"
#include "platform/services/bios_timer.h"

namespace door {

namespace {
constexpr std::uint8_t FOSSIL_VECTOR = 0x14;
constexpr unsigned BREAK_MS = 250;
constexpr std::uint32_t TICK_MS = 55;  // a BIOS timer tick, rounded

std::uint16_t port = NO_PORT;
// Once a send has found the carrier gone it stays gone for this call: the rest of a display
// file or picture is dropped at once, not after a status poll per byte, which the driver
// takes for a program only polling and answers after a wait.
bool carrier_gone = false;

std::uint32_t ticks_now() {
  return machine().read32(BDA_TICK_COUNT);
}

Regs fossil_call(std::uint8_t function, std::uint8_t al = 0, std::uint16_t bx = 0) {
  Regs r;
  r.set_ah(function);
  r.set_al(al);
  r.bx = bx;
  r.dx = port;
  machine().int86(FOSSIL_VECTOR, r);
  return r;
}

bool has_port() {
  return port != NO_PORT;
}
}  // namespace

void fossil_set_port(std::uint16_t p) {
  port = p;
  carrier_gone = false;
}

std::uint16_t fossil_port() {
  return port;
}

bool fossil_init() {
  if (!has_port()) return true;
  Regs r = fossil_call(0x04, 0, 0);
  if (r.ax != FOSSIL_SIGNATURE) return false;
  state.carrier_forced = false;
  carrier_gone = false;
  return true;
}

void fossil_missing_message() {
  writeln_stdout("Unable to initialize fossil driver!!");
  write_stdout("\a\a\a");
}

void fossil_deinit() {
  if (has_port()) fossil_call(0x05);
}

std::uint16_t fossil_status() {
  if (!has_port()) return 0;
  return fossil_call(0x03).ax;
}

void fossil_send_char(std::uint8_t b) {
  if (state.remote_off) return;
  if (state.output_hook != nullptr) state.output_hook(b);
  if (state.local_mode || !has_port() || carrier_gone) return;
  if ((fossil_status() & FOSSIL_CARRIER) == 0) {
    carrier_gone = true;
    return;
  }
  fossil_call(0x01, b);
}

void fossil_send_string(std::string_view text) {
  for (char c : text) fossil_send_char(static_cast<std::uint8_t>(c));
}

std::uint8_t fossil_receive_char() {
  if (!has_port()) return 0;
  return fossil_call(0x02).al();
}

bool fossil_char_ready() {
  if (!has_port() || state.remote_off) return false;
  return (fossil_status() & FOSSIL_DATA_READY) != 0;
}

bool carrier_present() {
  return (fossil_status() & FOSSIL_CARRIER) != 0 || state.carrier_forced;
}

void fossil_drain_output() {
  if (!has_port()) return;
  while ((fossil_status() & (FOSSIL_TX_EMPTY | FOSSIL_CARRIER)) == FOSSIL_CARRIER) {
  }
}

void fossil_drain_output_within(std::uint16_t ms) {
  if (!has_port()) return;
  // Counted in the ticks that pass, as door_delay counts them, so midnight cuts nothing short.
  const std::uint32_t wanted = (std::uint32_t{ms} + TICK_MS / 2) / TICK_MS;
  std::uint32_t passed = 0, last = ticks_now();
  while (passed < wanted &&
         (fossil_status() & (FOSSIL_TX_EMPTY | FOSSIL_CARRIER)) == FOSSIL_CARRIER) {
    std::uint32_t now = ticks_now();
    if (now != last) passed += now > last ? now - last : 1;
    last = now;
  }
}

void fossil_hang_up() {
  fossil_drain_output_within(HANG_UP_DRAIN_MS);
  fossil_set_dtr(false);
}

void fossil_purge_output() {
  if (!has_port()) return;
  fossil_call(0x09);
  if (!state.send_break) return;
  fossil_call(0x1A, 1);
  crt_delay(BREAK_MS);
  fossil_call(0x1A, 0);
  crt_delay(BREAK_MS);
}

void fossil_set_dtr(bool raise) {
  if (has_port()) fossil_call(0x06, raise ? 1 : 0);
}

bool fossil_reopen() {
  if (state.local_mode || exitinfo.user_name.empty()) return true;
  // COM port 0 means none; counting back from it must not give port FFFFh.
  port = state.comm_port == 0 ? NO_PORT : static_cast<std::uint16_t>(state.comm_port - 1);
  return fossil_init();
}

}  // namespace door
