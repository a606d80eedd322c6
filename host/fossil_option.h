// --fossil: what is plugged into COM1. listen:ADDR:PORT waits for one telnet caller; fd:N
// takes a connected socket handed over by a BBS host (telnet); stdio speaks to a caller on
// standard input and output (telnet when that is a socket, as under inetd, else raw bytes);
// none leaves int 14h without a FOSSIL driver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/inherited_link.h"
#include "platform/serial_link.h"

struct FossilSpec {
  enum class Kind { none, listen, fd, stdio } kind = Kind::none;
  std::string address;  // listen
  std::uint16_t port = 0;
  int fd = -1;
};

std::variant<FossilSpec, std::string> parse_fossil(std::string_view text);
// Null with a one-line reason in `error` when the link cannot be had; none gives null too,
// with no error. A listening link returns once the caller has connected.
std::unique_ptr<SerialLink> open_fossil_link(const FossilSpec& spec, std::string& error);

// A telnet link on a descriptor the program names later (a DOOR32.SYS socket handle), as
// fd:N would have opened it.
class InheritedSockets : public InheritedLinks {
 public:
  std::unique_ptr<SerialLink> open(int fd, std::string& error) override;
};
