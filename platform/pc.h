// The standard PC: one record that owns the machine core and every chip and service the
// programs use, each a named member, built in the order a BIOS sets them up. This is the
// only place that wires devices together; reading it is reading the PC's configuration.
//
// Adding a device or a service: give it a member here in its place in the start-up order
// (chips before the services over them), construct it in pc.cpp from the machine and the
// members it talks to, and let it register its ports, vectors and events through the handles
// Machine returns, so that it unregisters when the Pc goes. A part the configuration may
// leave out is a std::unique_ptr that stays null.
#pragma once

#include <memory>
#include <optional>

#include "platform/chips/dma8237.h"
#include "platform/chips/keyboard.h"
#include "platform/chips/pic.h"
#include "platform/chips/pit.h"
#include "platform/chips/sb_dsp.h"
#include "platform/chips/uart.h"
#include "platform/chips/vga.h"
#include "platform/machine.h"
#include "platform/serial_link.h"
#include "platform/services/bios_timer.h"
#include "platform/services/desqview.h"
#include "platform/services/dos.h"
#include "platform/services/ems.h"
#include "platform/services/fossil.h"
#include "platform/services/keyboard_bios.h"
#include "platform/services/mouse.h"
#include "platform/services/video_bios.h"

class Pc {
 public:
  // The sound card is the card's own record (chips/sb_dsp.h); none leaves its ports empty.
  explicit Pc(const MachineConfig& config = {}, const std::optional<SbCard>& sound_card = SbCard{});
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Machine machine;
  Pic pic;
  Pit pit;
  BiosTimer bios_timer;
  Vga vga;
  VideoBios video_bios;
  KeyboardController keyboard;
  KeyboardBios keyboard_bios;
  Dos dos;
  Dma8237 dma;
  std::unique_ptr<SbDsp> sound_blaster;  // null without a card
  EmsDriverPtr ems;                      // null without expanded memory
  std::unique_ptr<MouseDriver> mouse;    // null without a mouse
  // A link the program had the host open after power-on (inherited_link.h); it outlives the
  // port and the driver over it.
  std::unique_ptr<SerialLink> inherited_link;
  Uart com1;                             // with the host's link behind it, or nothing plugged in
  std::unique_ptr<FossilDriver> fossil;  // null without a link: int 14h has no FOSSIL
  std::unique_ptr<DesqView> desqview;    // null unless configured

  // The PC the machine belongs to, or null.
  static Pc* of(const Machine& machine);
};
