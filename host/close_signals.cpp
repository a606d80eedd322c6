// Signal handling for the host; see close_signals.h.
#include "host/close_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>

namespace {

// The handler does little more than set flags, because few functions may be called inside a signal
// handler; normal code polls the result through close_signal_received.
constexpr std::array<int, 3> CLOSE_SIGNALS = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t first_signal = 0;
volatile sig_atomic_t signal_count = 0;
void (*volatile emergency_restore)() = nullptr;
// Same index order as CLOSE_SIGNALS. There is one shared copy, so CloseSignals objects must not
// overlap in lifetime.
std::array<struct sigaction, CLOSE_SIGNALS.size()> previous{};

extern "C" void on_close_signal(int sig) {
  signal_count = signal_count + 1;
  if (signal_count == 1) {
    first_signal = sig;
    return;
  }
  if (emergency_restore != nullptr) emergency_restore();
  // Skips destructors and atexit handlers, which must not run from a signal handler. SIGINT (2)
  // gives status 130.
  _exit(128 + sig);
}

}  // namespace

CloseSignals::CloseSignals() {
  // Cleared before the handlers go in, so a signal arriving during installation is kept.
  first_signal = 0;
  signal_count = 0;
  struct sigaction sa {};
  sa.sa_handler = on_close_signal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < CLOSE_SIGNALS.size(); ++i)
    sigaction(CLOSE_SIGNALS[i], &sa, &previous[i]);
}

CloseSignals::~CloseSignals() {
  for (std::size_t i = 0; i < CLOSE_SIGNALS.size(); ++i)
    sigaction(CLOSE_SIGNALS[i], &previous[i], nullptr);
  emergency_restore = nullptr;
}

int close_signal_received() {
  return first_signal;
}

void set_emergency_restore(void (*restore)()) {
  emergency_restore = restore;
}
