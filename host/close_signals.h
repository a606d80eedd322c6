// SIGINT, SIGTERM and SIGHUP become a polite request: the front-end sees the flag at its next
// frame and asks the machine to close, so the program ends through its exit chain and the
// terminal is restored. A second signal means the program is not listening: the emergency
// restore (async-signal-safe) runs and the process ends at once.
#pragma once

class CloseSignals {
 public:
  CloseSignals();   // installs the handlers
  ~CloseSignals();  // puts the previous ones back
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;
};

// The first signal received since the handlers were installed, or 0.
int close_signal_received();
// Called from the signal handler on a second signal, just before _exit; may be null.
void set_emergency_restore(void (*restore)());
