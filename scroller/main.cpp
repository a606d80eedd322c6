// scroller: shows the release's tall picture and scrolls it with the cursor and page keys.
#include <cstring>
#include <string>

#include "content/scroller_picture.h"
#include "host/launcher.h"
#include "platform/pc.h"
#include "platform/runtime/crt.h"
#include "screenfx/screenfx.h"
#include "scroller/scroller.h"

namespace {
// The rows the screen shows, found by matching the screen against the picture: the title
// tells them without the host reaching into the program.
std::string keys_hint(Pc& pc) {
  using namespace scroller;
  const std::string keys = "Up/Down, PgUp/PgDn, Home/End move, Esc leaves";
  const std::uint8_t* screen = pc.machine.host_ptr(std::uint32_t{TEXT_SEGMENT} << 4);
  for (int p = 0; p <= LAST_WINDOW_ROW; ++p)
    if (std::memcmp(screen, scroller_picture.data() + p * ROW_BYTES, SCREEN_ROWS * ROW_BYTES) == 0)
      return "rows " + std::to_string(p + 1) + "-" + std::to_string(p + SCREEN_ROWS) + " of " +
             std::to_string(TALL_ROWS) + "; " + keys;
  return keys;
}
}  // namespace

int main(int argc, char** argv) {
  ProgramInfo program{"scroller",
                      "shows the tall picture; cursor keys, Page Up/Down, Home, End move it, "
                      "Esc leaves",
                      {crt_init, screenfx::screenfx_init},
                      scroller::scroller_main,
                      USES_KEYBOARD};
  program.keys_hint = keys_hint;
  return launcher_main(argc, argv, program);
}
