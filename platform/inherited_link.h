// A link the host hands over after power-on: a connected socket the program inherited, named
// by its descriptor in a drop file (DOOR32.SYS gives the handle of the caller's telnet socket).
// The host implements the opening; the PC plugs the result into COM1 with a FOSSIL driver
// over it, unless a link was plugged in from the start, which wins.
#pragma once

#include <memory>
#include <string>

#include "platform/serial_link.h"

class InheritedLinks {
 public:
  virtual ~InheritedLinks() = default;
  // Null with a one-line reason in `error` when descriptor fd is no usable link.
  virtual std::unique_ptr<SerialLink> open(int fd, std::string& error) = 0;
};

// For the running program (defined with the PC): COM1 gets a telnet link on inherited descriptor
// fd. True when COM1 has a link afterwards (this one, or the one the host plugged in at power-on).
bool attach_inherited_link(int fd, std::string& error);
