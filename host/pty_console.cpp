// A program on a pseudo-terminal shown as text cells; see pty_console.h.
#include "host/pty_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/cp437.h"
#include "platform/chips/vga_palettes.h"

namespace {

// ANSI colour numbers (red is 1) to the PC's (red is 4), both with bright as +8.
constexpr std::array<std::uint8_t, 16> ANSI_TO_PC = {0, 4,  2,  6,  1, 5,  3,  7,
                                                     8, 12, 10, 14, 9, 13, 11, 15};

struct NamedKey {
  std::string_view name;
  VTermKey key;
};
// Names must match exactly, case included. Function keys are not listed, since press() works them
// out from their number.
constexpr NamedKey KEYS[] = {
    {"Enter", VTERM_KEY_ENTER}, {"Tab", VTERM_KEY_TAB},       {"Backspace", VTERM_KEY_BACKSPACE},
    {"Esc", VTERM_KEY_ESCAPE},  {"Up", VTERM_KEY_UP},         {"Down", VTERM_KEY_DOWN},
    {"Left", VTERM_KEY_LEFT},   {"Right", VTERM_KEY_RIGHT},   {"Ins", VTERM_KEY_INS},
    {"Del", VTERM_KEY_DEL},     {"Home", VTERM_KEY_HOME},     {"End", VTERM_KEY_END},
    {"PgUp", VTERM_KEY_PAGEUP}, {"PgDn", VTERM_KEY_PAGEDOWN},
};

// The nearest of the 16 PC colours to a colour the program chose.
std::uint8_t pc_colour(const VTermScreen* screen, VTermColor c, bool foreground) {
  // The defaults come first, as they carry no colour the program chose: light grey on black, the
  // usual text attribute 07h.
  if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
  if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  // The 16 basic colours are mapped by number, so red stays red whatever RGB value the terminal
  // gives it.
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) return ANSI_TO_PC[c.indexed.idx];
  // c is the function's own copy, so converting it in place leaves the caller's cell alone.
  vterm_screen_convert_color_to_rgb(screen, &c);
  const TextColours& PC_RGB = DEFAULT_TEXT_COLOURS_8BIT;
  int best = 0, best_distance = 1 << 30;
  // A background has three bits in the attribute, so only the first eight colours compete for it.
  // On a tie the lower number wins.
  for (int i = 0; i < (foreground ? 16 : 8); ++i) {
    int dr = c.rgb.red - PC_RGB[i][0], dg = c.rgb.green - PC_RGB[i][1],
        db = c.rgb.blue - PC_RGB[i][2];
    int d = dr * dr + dg * dg + db * db;
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

VTermModifier modifiers(bool ctrl, bool alt) {
  return static_cast<VTermModifier>((ctrl ? VTERM_MOD_CTRL : 0) | (alt ? VTERM_MOD_ALT : 0));
}

}  // namespace

// Forks the program onto a new terminal and returns only when exec has succeeded or failed, so the
// caller gets a reason instead of a console that ends at once.
std::unique_ptr<PtyConsole> PtyConsole::start(const std::vector<std::string>& argv,
                                              const std::filesystem::path& dir,
                                              std::string& error) {
  if (argv.empty()) {
    error = "nothing to run";
    return nullptr;
  }
  std::vector<char*> args;
  // The pointers borrow from argv's strings, which stay in place until exec has copied them.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  winsize size{};
  size.ws_row = ROWS;
  size.ws_col = COLUMNS;
  // The child learns whether exec worked through a pipe that exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    error = std::string("no pseudo-terminal: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return nullptr;
  }
  if (pid == 0) {
    // Ignored signals stay ignored across exec, so the defaults are put back; otherwise the
    // program might not react to Ctrl+C or a hang-up.
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM}) std::signal(sig, SIG_DFL);
    setenv("TERM", "xterm", 1);
    int e = 0;
    // execv returns only on failure, so errno here belongs to chdir or to exec. There is no search
    // along PATH, and a relative program path is taken from dir.
    if (chdir(dir.c_str()) == 0) execv(args[0], args.data());
    e = errno;
    ssize_t ignored = write(report[1], &e, sizeof e);
    (void)ignored;
    // _exit skips the exit handlers and buffered output the child inherited as copies from the
    // parent.
    _exit(127);
  }
  // The parent's write end must be closed before the read, or the pipe would never report its end
  // and the read would hang after a successful exec.
  close(report[1]);
  int child_error = 0;
  ssize_t n = read(report[0], &child_error, sizeof child_error);
  close(report[0]);
  // A full int means the child failed. It is reaped here, as no PtyConsole will exist to do it.
  if (n == sizeof child_error) {
    waitpid(pid, nullptr, 0);
    close(master);
    error = std::strerror(child_error);
    return nullptr;
  }
  // drain() reads until nothing is left, so the descriptor must not block.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<PtyConsole>(new PtyConsole(master, pid));
}

PtyConsole::PtyConsole(int master, int pid) : master_(master), pid_(pid) {
  vterm_ = vterm_new(ROWS, COLUMNS);
  vterm_set_utf8(vterm_, 1);
  VTermScreen* screen = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen, 1);
  result_.started = true;
}

PtyConsole::~PtyConsole() {
  // Once pump() has reaped the program its number may belong to another process, so it is
  // signalled only while ended_ is false.
  if (!ended_) {
    kill(pid_, SIGHUP);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
  vterm_free(vterm_);
}

void PtyConsole::drain() {
  char buf[4096];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      vterm_input_write(vterm_, buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // nothing more now, or EIO: every process on the terminal has gone
  }
}

// Should be called repeatedly: it feeds the screen, sends replies and notices the end of the
// program. The exit is checked after the first drain, and a second drain picks up what arrived in
// between.
bool PtyConsole::pump(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  poll(&p, 1, timeout_ms);
  drain();
  write_keys();  // answers the terminal owes the program (cursor reports)
  if (!ended_) {
    int status = 0;
    // WNOHANG makes this return 0 while the program still runs.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      drain();  // what it wrote just before it ended
      if (WIFEXITED(status))
        result_.code = static_cast<std::uint8_t>(WEXITSTATUS(status));
      else
        result_.how = 1;
    }
  }
  vterm_screen_flush_damage(vterm_obtain_screen(vterm_));
  return !ended_;
}

void PtyConsole::write_keys() {
  char buf[256];
  std::size_t n;
  // libvterm turns keys into escape sequences in its own output buffer; they reach the program
  // only through this loop, which is why press() and type() end with it.
  while ((n = vterm_output_read(vterm_, buf, sizeof buf)) > 0) {
    ssize_t ignored = write(master_, buf, n);
    (void)ignored;
  }
}

void PtyConsole::press(std::string_view key, bool ctrl, bool alt) {
  for (const NamedKey& k : KEYS)
    if (k.name == key) vterm_keyboard_key(vterm_, k.key, modifiers(ctrl, alt));
  if (key.size() >= 2 && key[0] == 'F') {
    int n = 0;
    // "F12" gives 1, then 1 * 10 + 2 = 12; numbers outside 1 to 12 send nothing.
    for (char c : key.substr(1)) n = n * 10 + (c - '0');
    if (n >= 1 && n <= 12)
      vterm_keyboard_key(vterm_, static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)),
                         modifiers(ctrl, alt));
  }
  write_keys();
}

void PtyConsole::type(char32_t c, bool ctrl, bool alt) {
  vterm_keyboard_unichar(vterm_, c, modifiers(ctrl, alt));
  write_keys();
}

// Only sends the signal; a later pump() sees the program end and records the result.
void PtyConsole::hang_up() {
  if (!ended_) kill(pid_, SIGHUP);
}

void PtyConsole::cells(std::array<std::uint8_t, COLUMNS * ROWS * 2>& out) const {
  const VTermScreen* screen = vterm_obtain_screen(vterm_);
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &cursor);
  for (int row = 0; row < ROWS; ++row)
    for (int col = 0; col < COLUMNS; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      // An empty cell has 0 as its first character and becomes a space. Combining marks after the
      // first character are dropped.
      int code = cell.chars[0] == 0 ? ' ' : cp437_from_unicode(cell.chars[0]);
      std::uint8_t fg = pc_colour(screen, cell.fg, true);
      // A bright background from the table is folded to its dark form: 12 & 7 is 4.
      std::uint8_t bg = pc_colour(screen, cell.bg, false) & 7;
      // Bold is shown as the bright colour, as on a PC: red 4 becomes 12, and a colour already
      // bright stays.
      if (cell.attrs.bold && fg < 8) fg = static_cast<std::uint8_t>(fg + 8);
      // One swap serves both reasons, so the cursor on reversed text does not stand out from it. A
      // bright foreground loses its brightness as background: 15 becomes 7.
      if (cell.attrs.reverse || (row == cursor.row && col == cursor.col))
        std::swap(fg, bg), fg &= 15, bg &= 7;
      // Two bytes a cell, row by row: row 1, column 2 starts at (80 + 2) * 2 = 164.
      std::size_t at = static_cast<std::size_t>(row * COLUMNS + col) * 2;
      out[at] = static_cast<std::uint8_t>(code > 0 ? code : '?');
      // Background 1 with foreground 15 gives 1Fh; bit 7 stays clear because bg is at most 7.
      out[at + 1] = static_cast<std::uint8_t>((bg << 4) | fg);
    }
}
