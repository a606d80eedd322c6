// BIOS keys; see bios_keys.h.
#include "door/doubles/bios_keys.h"

namespace {
// The BIOS keyboard buffer: head and tail are offsets into the data area at 0040h.
constexpr std::uint32_t BDA_HEAD = 0x41A, BDA_TAIL = 0x41C;
constexpr std::uint16_t BUFFER_START = 0x1E, BUFFER_END = 0x3E;
}  // namespace

void bios_type_key(Machine& m, std::uint16_t word) {
  std::uint16_t tail = m.read16(BDA_TAIL);
  auto next = static_cast<std::uint16_t>(tail + 2 >= BUFFER_END ? BUFFER_START : tail + 2);
  if (next == m.read16(BDA_HEAD)) return;  // full
  m.write16(0x400u + tail, word);
  m.write16(BDA_TAIL, next);
}

void bios_type_text(Machine& m, std::string_view text) {
  for (char c : text) bios_type_key(m, static_cast<std::uint8_t>(c));
}
