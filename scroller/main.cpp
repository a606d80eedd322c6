// scroller: shows the release's tall picture and scrolls it with the cursor and page keys.
#include "host/launcher.h"
#include "platform/runtime/crt.h"
#include "screenfx/screenfx.h"
#include "scroller/scroller.h"

int main(int argc, char** argv) {
  return launcher_main(argc, argv,
                       ProgramInfo{"scroller",
                                   "shows the tall picture; cursor keys, Page Up/Down, Home, "
                                   "End move it, Esc leaves",
                                   {crt_init, screenfx::screenfx_init},
                                   scroller::scroller_main,
                                   USES_KEYBOARD});
}
