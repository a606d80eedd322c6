// A door in session for the harnesses that drive the door library as a caller would: a sim
// machine with the run time and the library started, a remote ANSI caller on a fake FOSSIL, and
// the DOS current folder in the harness's scratch folder. Building a machine costs far more
// than an input, so one session serves input after input and is built anew only after the
// program ended (a dropped carrier, the time used up).
#pragma once

#include <functional>
#include <optional>

#include "door/comm.h"
#include "door/door_init.h"
#include "door/door_state.h"
#include "door/doubles/dos_hooks.h"
#include "door/doubles/fake_fossil.h"
#include "door/key_input.h"
#include "door/key_wait.h"
#include "door/terminal.h"
#include "door/text_utils.h"
#include "fuzz/harness.h"
#include "platform/pc.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"
#include "platform/services/dos.h"

class FuzzDoorSession {
 public:
  // Runs `body` as the program's next step, the keys of the step before forgotten and the
  // caller's link given to it; false when the program ended in it.
  bool run(const std::function<void(FakeFossil&)>& body) {
    if (!session_) session_.emplace();
    Session& s = *session_;
    s.fossil.sent.clear();
    s.fossil.ports_used.clear();  // it notes every call; over millions of inputs that adds up
    s.fossil.carrier = true;
    s.fossil.hang_up_after_empty_polls = -1;  // a step's own choice, made again by the next
    door::door_flush_keys();
    s.fossil.incoming.clear();
    door::exitinfo.minutes_left = 60;  // the session never runs out of time between inputs
    try {
      body(s.fossil);
      // A caller who hung up in this step is gone for the door too, even where the step ended
      // before the door looked: the next input gets a new session, not one that has seen its
      // carrier drop.
      if (!s.fossil.carrier) session_.reset();
      return true;
    } catch (const ProgramExit&) {
      session_.reset();
      return false;
    }
  }

 private:
  struct Session {
    Session() : pc(config()), scope(pc.machine), fossil(pc.machine), dos(pc.machine) {
      crt_init();
      door::text_utils_init();
      door::door_init();
      door::fossil_set_port(0);
      door::state.comm_port = 1;
      door::state.local_mode = false;
      door::state.ansi = true;
      door::exitinfo.status_page = door::STATUS_OFF;
      door::exitinfo.screen_length = 24;
      door::door_mode_on();
    }
    static MachineConfig config() {
      MachineConfig c;
      c.dos_dir = fuzz_scratch_folder().string();
      return c;
    }
    Pc pc;
    MachineScope scope;
    FakeFossil fossil;
    DosHooks dos;
  };
  std::optional<Session> session_;
};
