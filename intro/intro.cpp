// The intro's main sequence; see intro.h.
#include "intro/intro.h"

#include "intro/show.h"
#include "module/module.h"
#include "module/player.h"
#include "module/s3m_loader.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/runtime/runtime.h"
#include "screenfx/screenfx.h"
#include "sound/memory.h"
#include "sound/sb_driver.h"
#include "sound/sound_device.h"

namespace intro {

SbSettings intro_settings;
FarPtr intro_module = NIL_PTR;

namespace {
constexpr std::uint16_t CURSOR_HIDDEN = 0x2000;
constexpr std::uint16_t CURSOR_NORMAL = 0x0708;  // start line 7, end line 8
constexpr std::uint8_t CURSOR_FINAL_ROW = 22;    // row 23, counted from 0
constexpr std::uint16_t WISH = 1;

void set_cursor_shape(std::uint16_t shape) {
  Regs r;
  r.ax = 0x0100;
  r.cx = shape;
  machine().int86(0x10, r);
}

void set_cursor_position(std::uint8_t row, std::uint8_t column) {
  Regs r;
  r.ax = 0x0200;
  r.bx = 0;  // page 0
  r.set_dh(row);
  r.set_dl(column);
  machine().int86(0x10, r);
}
}  // namespace

void intro_init() {
  intro_settings = SbSettings{};
  intro_module = NIL_PTR;
}

std::vector<void (*)()> intro_unit_inits() {
  return {screenfx::screenfx_init, sound::memory_init, sound::sound_device_init,
          sound::sb_driver_init, intro_init};
}

void intro_main() {
  set_cursor_shape(CURSOR_HIDDEN);
  // An absent or incomplete variable leaves the settings 0: the card is then looked for at
  // 200h, and normally not found.
  parse_blaster(intro_settings);
  sound::sb_init(intro_settings.port_digit, intro_settings.irq, intro_settings.dma, INTRO_MIX_RATE,
                 WISH, WISH, WISH);
  mod::player_init();
  mod::s3m_load(INTRO_MODULE_FILE, intro_module);
  // Unchecked on purpose: a failed allocation has already ended the program, and a module
  // without channels simply stays silent.
  (void)sound::sound_device->ops.open_channels(
      mod::record<mod::Module>(intro_module)->channel_count);
  mod::player_start(intro_module);

  show::run_screen_show();

  set_cursor_position(CURSOR_FINAL_ROW, 0);
  set_cursor_shape(CURSOR_NORMAL);
  mod::player_stop();
  mod::module_free(intro_module);
  (void)sound::sound_device->ops.close_channels();
  halt(0);  // the player's exit hook, then sb_shutdown
}

}  // namespace intro
