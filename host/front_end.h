// A front-end connects the virtual PC to the person in front of it: it presents the screen
// and brings host input (keys, mouse, the window closing, signals) into the machine. It is a
// device of the machine that acts at the start of every vertical retrace, so in the real
// clock it runs about 70 times a second and in the sim clock at the same virtual moments.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal_colours.h"
#include "platform/host_program.h"
#include "platform/machine.h"

class Pc;
class Vga;

enum class Aspect { crt, square };
// Who scales the picture: a graphics processor where there is a real one (auto), always one
// through SDL's renderer (gpu), or the CPU into the window's own framebuffer (software).
enum class WindowRenderer { automatic, gpu, software };

struct WindowSettings {
  std::string title;
  Aspect aspect = Aspect::crt;
  int scale = 0;  // 0: the largest whole factor that fits the desktop
  bool fullscreen = false;
  bool smooth = false;  // fill the screen by any factor, filtered, instead of whole ones
  WindowRenderer renderer = WindowRenderer::automatic;
};

// The program's name and a line on its keys (scroller's also says which rows are shown):
// what a window's title and a terminal's closing line tell the person.
struct ProgramHint {
  std::string name;
  std::function<std::string()> keys;  // may be empty
  std::string line() const;           // "scroller: rows 1-25 of 64; ..."
};

class FrontEnd : public Device {
 public:
  // `scheduled` false: the front-end never wakes the machine (none with the sim clock, so a
  // program waiting for input that cannot come is reported instead of spinning).
  // `interactive` false: no person can type or click through it (none), so a program that
  // waits for input with no script either is reported in the real clock too.
  FrontEnd(Pc& pc, bool scheduled, bool interactive);
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  VirtualTime next_event() const override { return next_frame_; }
  // On the real clock a frame may wait for a wake-up that comes anyway (the timer's), up to
  // halfway to the next retrace: drawing at the retrace would hold up a program just let out
  // of its retrace wait.
  VirtualTime latest_event() const override { return latest_frame_; }
  bool announces_reschedules() const override { return true; }  // it moves only in on_event
  // Whether frames run at all; only then are close signals looked at.
  bool scheduled() const { return next_frame_ != NEVER; }
  void on_event(VirtualTime when) override;

  // The program has ended: show its last screen; with `wait`, keep it there until the person
  // presses a key or clicks (or closes the window). A last screen that is all black is
  // nothing to look at and ends at once.
  virtual void finish(bool wait) { (void)wait; }
  // A --dump-at moment: a front-end that shows the screen somewhere a test can read it (the
  // page's canvas) shows exactly that moment's picture there.
  virtual void capture(VirtualTime when) { (void)when; }
  void set_hint(ProgramHint hint) { hint_ = std::move(hint); }
  // Whether the person sees the program's standard output on this front-end's screen; if
  // not, the launcher prints the transcript on the host's standard output.
  virtual bool shows_stdout() const { return false; }
  // A child program (DOS load-and-execute) takes the person's terminal and gives it back.
  virtual void hand_over_terminal() {}
  virtual void take_back_terminal() {}
  // Runs such a child on this front-end's own screen and keyboard, if it has a way; nothing:
  // the launcher runs it on the person's terminal.
  virtual std::optional<HostProgramResult> run_program(const std::vector<std::string>& argv,
                                                       const std::filesystem::path& dir) {
    (void)argv;
    (void)dir;
    return std::nullopt;
  }

 protected:
  virtual void frame(VirtualTime when) = 0;
  Pc& pc_;
  Machine& machine_;
  ProgramHint hint_;
  Vga* vga() const;

 private:
  VirtualTime next_frame_ = NEVER;
  VirtualTime latest_frame_ = NEVER;
  DeviceRegistration events_;
};

// Each returns null with a one-line reason in `error` when it cannot start.
std::unique_ptr<FrontEnd> make_none_front_end(Pc& pc);
std::unique_ptr<FrontEnd> make_window_front_end(Pc& pc, const WindowSettings& settings,
                                                std::string& error);
// `colours` automatic: as COLORTERM and TERM say the terminal takes them.
std::unique_ptr<FrontEnd> make_terminal_front_end(Pc& pc, TerminalColours colours,
                                                  std::string& error);
// Whether a window can be opened here: a display is named and SDL's video starts on it.
bool window_available();
#ifdef __EMSCRIPTEN__
// The page's canvas, keyboard and mouse (host/browser_front_end.cpp).
std::unique_ptr<FrontEnd> make_browser_front_end(Pc& pc, const WindowSettings& settings,
                                                 std::string& error);
// Tells the page that the program has ended with this exit code.
void browser_program_ended(int code);
#endif
