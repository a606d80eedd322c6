// The caller's line as the host has it: a connected socket or a pair of descriptors, read and
// written without waiting, with telnet (through libtelnet) or raw bytes. Both directions are held
// in small bounded buffers: when the caller stops reading, clear-to-send drops and the UART's
// driver waits, so memory never grows with a stalled caller. A read of end-of-file or a
// failed write is the caller gone: the carrier drops, never a signal or a crash.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "host/telnet_option_gate.h"
#include "platform/serial_link.h"

struct telnet_t;
struct termios;
union telnet_event_t;

enum class LinkProtocol { telnet, raw };

class DescriptorLink : public SerialLink {
 public:
  static constexpr std::size_t IN_CAPACITY = 4096;
  static constexpr std::size_t OUT_CAPACITY = 4096;
  // How often the line is looked at when nothing else wakes the machine.
  static constexpr VirtualTime POLL_INTERVAL = 10 * NS_PER_MS;

  // Takes ownership of the descriptors when `owned` (closed at the end or when the caller is
  // gone); in and out may be the same socket. A socket's flags are never changed; a pipe or
  // terminal is made non-blocking and a terminal on the input (a caller through ssh's
  // pseudo-terminal) put in raw mode for the call, both given back at the end.
  DescriptorLink(int in_fd, int out_fd, LinkProtocol protocol, bool owned);
  ~DescriptorLink() override;
  DescriptorLink(const DescriptorLink&) = delete;
  DescriptorLink& operator=(const DescriptorLink&) = delete;

  bool carrier() override;
  bool clear_to_send() override;
  void transmit(std::uint8_t byte) override;
  std::optional<std::uint8_t> receive() override;
  VirtualTime next_arrival(VirtualTime now) const override;
  void hang_up() override;
  void send_break() override;
  void wait(std::chrono::nanoseconds timeout) override;
  // Bytes waiting to go to the caller (the door's and telnet's own answers).
  std::size_t pending_output() const { return out_.size(); }

 private:
  static void on_telnet_event(telnet_t* telnet, telnet_event_t* event, void* self);
  void take_data(const char* bytes, std::size_t size);
  void pump();  // reads what has arrived (while there is room) and writes what is queued
  void flush();
  // The last bytes before a hang-up or the end: the line's own buffer may be full for a moment
  // (a slow network), so they are given a short while to go.
  static constexpr std::chrono::milliseconds LAST_WORDS_WAIT{2000};
  void flush_within(std::chrono::milliseconds limit);
  void lost();

  int in_fd_, out_fd_;
  int in_flags_ = -1, out_flags_ = -1;  // descriptor flags to give back
  std::unique_ptr<termios> saved_tty_;  // a terminal line (ssh's pty): raw while the call lasts
  bool owned_;
  bool in_socket_;
  bool socket_;  // the output
  bool connected_ = true;
  telnet_t* telnet_ = nullptr;
  TelnetOptionGate option_gate_;  // subnegotiations only for the options in force
  bool peer_binary_ = false;
  bool after_cr_ = false;
  std::deque<std::uint8_t> in_;
  std::string out_;
  // The next look at the line stays put until it has happened, so the UART's event comes due
  // even while the program never idles.
  mutable VirtualTime next_look_ = NEVER;
  mutable bool looked_ = true;
};
