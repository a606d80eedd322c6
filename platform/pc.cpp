// The standard PC; see pc.h.
#include "platform/pc.h"

#include <vector>

#include "platform/inherited_link.h"
#include "platform/runtime/runtime.h"

namespace {
std::unique_ptr<SbDsp> sound_blaster_for(Machine& m, Pic& pic, Dma8237& dma,
                                         const std::optional<SbCard>& card) {
  if (!card) return nullptr;  // nothing answers at the card's ports
  return std::make_unique<SbDsp>(m, pic, dma, *card);
}

std::unique_ptr<MouseDriver> mouse_for(Machine& m) {
  if (!m.config().mouse) return nullptr;  // interrupt 33h stays a bare IRET
  return std::make_unique<MouseDriver>(m);
}

std::unique_ptr<FossilDriver> fossil_for(Machine& m, Uart& com1) {
  if (m.config().serial_link == nullptr) return nullptr;
  return std::make_unique<FossilDriver>(m, com1);
}

// Never destroyed: a PC held by a static (a fuzz harness keeps one across inputs) leaves the
// list during exit, after statics constructed before it are gone.
std::vector<Pc*>& all_pcs() {
  static auto* pcs = new std::vector<Pc*>;
  return *pcs;
}

std::unique_ptr<DesqView> desqview_for(Machine& m) {
  if (!m.config().desqview) return nullptr;
  return std::make_unique<DesqView>(m);
}
}  // namespace

Pc::Pc(const MachineConfig& config, const std::optional<SbCard>& sound_card)
    : machine(config),
      pic(machine),
      pit(machine, pic),
      bios_timer(machine),
      vga(machine),
      video_bios(machine, vga),
      keyboard(machine, pic),
      keyboard_bios(machine, keyboard),
      dos(machine),
      dma(machine),
      sound_blaster(sound_blaster_for(machine, pic, dma, sound_card)),
      ems(install_ems(machine)),
      mouse(mouse_for(machine)),
      com1(machine, pic, COM1_BASE, COM1_IRQ, config.serial_link),
      fossil(fossil_for(machine, com1)),
      desqview(desqview_for(machine)) {
  // The program's run time starts on the finished PC, as a DOS program is loaded.
  runtime_init(machine, config.heap_kib);
  all_pcs().push_back(this);
}

Pc::~Pc() {
  std::erase(all_pcs(), this);
}

Pc* Pc::of(const Machine& m) {
  for (Pc* pc : all_pcs())
    if (&pc->machine == &m) return pc;
  return nullptr;
}

// The running PC is the one place that knows both the port and the driver over it.
bool attach_inherited_link(int fd, std::string& error) {
  Pc* pc = Pc::of(machine());
  if (pc == nullptr) {
    error = "no PC to plug the link into";
    return false;
  }
  if (pc->com1.link() != nullptr) return true;  // the host's own choice stands
  InheritedLinks* links = pc->machine.config().inherited_links;
  if (links == nullptr) {
    error = "the host hands over no inherited links";
    return false;
  }
  std::unique_ptr<SerialLink> link = links->open(fd, error);
  if (link == nullptr) return false;
  pc->inherited_link = std::move(link);
  pc->com1.plug(pc->inherited_link.get());
  pc->fossil = std::make_unique<FossilDriver>(pc->machine, pc->com1);
  return true;
}
