// The main sequence of storyview and its exit procedure. The scratch file is always one the
// program creates itself (a fresh name when "temp.dat" is taken), and the exit procedure
// removes it on every way out: a fatal error, a closed window, a missing mouse driver.
#include "storyview/storyview.h"

#include <array>
#include <string>

#include "content/storyview_credits.h"
#include "content/storyview_story.h"
#include "platform/chips/pic_ports.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "screenfx/screenfx.h"
#include "storyview/line_store.h"

namespace storyview {

StoryviewState storyview;

namespace {

constexpr std::uint16_t CURSOR_HIDDEN = 0x2000;  // CH bit 5: no cursor
constexpr std::uint16_t CURSOR_NORMAL = 0x0607;  // scan lines 6 to 7
constexpr unsigned START_PAUSE_MS = 3000;
constexpr std::string_view SCRATCH_BASE = "temp";
constexpr std::string_view SCRATCH_EXTENSION = ".dat";
constexpr int SCRATCH_NAME_TRIES = 1000;  // temp.dat, temp1.dat ... temp999.dat

ExitProc saved_exit_proc = nullptr;
std::array<std::array<std::uint8_t, CREDITS_SLOT>, CREDITS_LINES> credits{};

void set_cursor_shape(std::uint16_t shape) {
  Regs r;
  r.ax = 0x0100;
  r.cx = shape;
  machine().int86(0x10, r);
}

// Lays the credits file's lines into their slots.
void load_credits() {
  std::span<const std::uint8_t> text = storyview_credits;
  std::size_t at = 0;
  for (auto& slot : credits) {
    std::size_t length = 0;
    while (at < text.size() && text[at] != '\r' && text[at] != '\n') {
      if (length < CREDITS_SLOT - 1) slot[1 + length++] = text[at];
      ++at;
    }
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    slot[0] = static_cast<std::uint8_t>(length);
  }
}

// Creates the scratch file without ever opening a file that is already there.
void create_scratch_file() {
  for (int n = 0; n < SCRATCH_NAME_TRIES; ++n) {
    std::string name = std::string(SCRATCH_BASE) + (n == 0 ? "" : std::to_string(n)) +
                       std::string(SCRATCH_EXTENSION);
    text_assign(storyview.scratch, name, storyview.buffer, READ_BUFFER_SIZE);
    if (text_rewrite_new(storyview.scratch)) {
      storyview.scratch_name = name;
      return;
    }
  }
  run_error(DOS_FILE_EXISTS);
}

// Undoes what the program changed when it ends before its own end: the scratch file goes,
// the keyboard is given back, and an error message is not left in a black palette.
void storyview_exit() {
  exit_proc = saved_exit_proc;
  if (!storyview.scratch_name.empty()) {
    if (storyview.scratch.mode != TextMode::closed) {
      (void)dos_close(storyview.scratch.handle);
      storyview.scratch.mode = TextMode::closed;
    }
    (void)dos_delete(storyview.scratch_name);
    storyview.scratch_name.clear();
  }
  if (storyview.keyboard_masked) {
    Machine& m = machine();
    m.out8(PIC1_DATA, m.in8(PIC1_DATA) & ~0x02);
    storyview.keyboard_masked = false;
  }
  if (storyview.palette_faded) {
    screenfx::restore_palette();
    storyview.palette_faded = false;
  }
  if (exit_code != 0) set_cursor_shape(CURSOR_NORMAL);
}

}  // namespace

std::span<const std::uint8_t> story_text() {
  return storyview_story;
}

std::span<const std::uint8_t> credits_line(int k) {
  return credits[k];
}

void storyview_init() {
  storyview = StoryviewState{};
  line_store_init();
  load_credits();
  saved_exit_proc = exit_proc;
  exit_proc = storyview_exit;
}

void show_credits() {
  crt_clear_screen();
  crt_text_colour(15);
  for (int k = 0; k < CREDITS_LINES; ++k) {
    std::span<const std::uint8_t> line = credits_line(k);
    writeln_stdout(std::string_view(reinterpret_cast<const char*>(line.data() + 1), line[0]));
  }
}

void storyview_main() {
  require_mouse();
  set_cursor_shape(CURSOR_HIDDEN);
  writeln_stdout("use both mouse buttons to quit");
  writeln_stdout("sucking...");
  crt_delay(START_PAUSE_MS);

  storyview.buffer = heap_alloc(READ_BUFFER_SIZE);
  if (storyview.buffer.is_nil()) run_error(RUN_ERROR_HEAP_OVERFLOW);
  create_scratch_file();
  for (std::uint8_t byte : story_text()) text_write_byte(storyview.scratch, byte);
  text_close(storyview.scratch);

  screenfx::save_palette();
  storyview.palette_faded = true;
  screenfx::fade_out(0, 1);
  const std::string scratch_name = storyview.scratch_name;  // the viewer clears it on delete
  view_text_file(scratch_name);

  screenfx::fade_out(0, 1);
  storyview.palette_faded = true;
  crt_clear_screen();
  show_credits();
  set_cursor_shape(CURSOR_NORMAL);
  screenfx::fade_in(0);
  storyview.palette_faded = false;
}

}  // namespace storyview
