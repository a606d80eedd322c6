// The gate in front of the telnet parser; see telnet_option_gate.h.
#include "host/telnet_option_gate.h"

namespace {
constexpr char IAC = '\xFF', SB = '\xFA', SE = '\xF0';
constexpr unsigned char WILL = 0xFB, DONT = 0xFE;  // WILL, WONT, DO, DONT take an option
}  // namespace

void TelnetOptionGate::filter(const char* bytes, std::size_t size, std::string& out) {
  for (std::size_t i = 0; i < size; ++i) {
    const char b = bytes[i];
    const auto u = static_cast<unsigned char>(b);
    switch (state_) {
      case State::data:
        if (b == IAC)
          state_ = State::command;  // held until the command byte says what follows
        else
          out.push_back(b);
        break;
      case State::command:
        if (b == SB) {
          state_ = State::sb_option;
        } else {
          out.push_back(IAC);
          out.push_back(b);
          // A negotiation's option byte may be any value, IAC and SB among them.
          state_ = u >= WILL && u <= DONT ? State::option : State::data;
        }
        break;
      case State::option:
        out.push_back(b);
        state_ = State::data;
        break;
      case State::sb_option:
        if (in_force(u)) {
          out.push_back(IAC);
          out.push_back(SB);
          out.push_back(b);
          state_ = State::sb_pass;
        } else {
          state_ = State::sb_drop;
        }
        break;
      case State::sb_pass:
        out.push_back(b);
        if (b == IAC) state_ = State::sb_pass_iac;
        break;
      case State::sb_pass_iac:
        out.push_back(b);
        state_ = b == SE ? State::data : State::sb_pass;  // else a doubled IAC in the body
        break;
      case State::sb_drop:
        if (b == IAC) state_ = State::sb_drop_iac;
        break;
      case State::sb_drop_iac:
        state_ = b == SE ? State::data : State::sb_drop;
        break;
    }
  }
}
