// Stand-in for the door library until it is merged: the local paths only.
#include "platform/runtime/crt.h"
#include "door/terminal.h"
#include "door/door_time.h"
#include "door/door_init.h"
namespace door {
void door_text_colour(std::uint8_t colour) {
  std::uint8_t a = crt_text_attr();
  crt_set_text_attr(static_cast<std::uint8_t>((a & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0)));
}
void door_text_background(std::uint8_t colour) {
  std::uint8_t a = crt_text_attr();
  crt_set_text_attr(static_cast<std::uint8_t>((a & 0x8F) | ((colour & 7) << 4)));
}
void door_goto_xy(int column, int row) { crt_goto_xy(column, row); }
void door_delay(std::uint16_t ms) { crt_delay(ms); }
void text_utils_init() {}
void door_init() {}
}  // namespace door
