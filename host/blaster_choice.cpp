// The environment's BLASTER against the card's settings.
#include "host/blaster_choice.h"

#include "host/options.h"

namespace {
// Port, IRQ and DMA channels are what a driver finds the card by; the type is only a hint.
bool same_settings(const BlasterSettings& a, const BlasterSettings& b) {
  return a.port == b.port && a.irq == b.irq && a.dma8 == b.dma8 && a.dma16 == b.dma16;
}
}  // namespace

BlasterChoice choose_blaster(const char* program, const char* host_blaster,
                             const std::string& card_line) {
  if (host_blaster == nullptr) return {card_line, std::nullopt};
  BlasterChoice choice{host_blaster, std::nullopt};
  auto host = parse_blaster(host_blaster);
  auto card = parse_blaster(card_line);
  const bool agree =
      std::holds_alternative<BlasterSettings>(host) &&
      std::holds_alternative<BlasterSettings>(card) &&
      same_settings(std::get<BlasterSettings>(host), std::get<BlasterSettings>(card));
  if (!agree)
    choice.note = std::string(program) + ": BLASTER=\"" + host_blaster +
                  "\" from the environment wins over the card's \"" + card_line +
                  "\" (unset BLASTER to use --blaster)";
  return choice;
}
