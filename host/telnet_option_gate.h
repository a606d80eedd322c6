// What of a caller's telnet stream may reach the telnet parser. A peer may send a
// subnegotiation (IAC SB option ... IAC SE) for any option, and libtelnet acts on some of them
// whatever was agreed: COMPRESS2's start inflates everything after it. The gate drops every
// subnegotiation of an option that is not in force on either side, as the telnet rules have
// it, and passes every other byte unchanged.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

class TelnetOptionGate {
 public:
  // An option agreed (or given up) for our side or for the peer's.
  void set_ours(std::uint8_t option, bool on) { ours_[option] = on; }
  void set_peers(std::uint8_t option, bool on) { peers_[option] = on; }
  bool in_force(std::uint8_t option) const { return ours_[option] || peers_[option]; }

  // Appends to `out` what may go on; a sequence cut between two reads is held until its end
  // arrives.
  void filter(const char* bytes, std::size_t size, std::string& out);

 private:
  enum class State { data, command, option, sb_option, sb_pass, sb_pass_iac, sb_drop, sb_drop_iac };
  State state_ = State::data;
  std::bitset<256> ours_, peers_;
};
