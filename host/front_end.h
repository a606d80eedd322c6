// A front-end connects the virtual PC to the person in front of it: it presents the screen
// and brings host input (keys, mouse, the window closing, signals) into the machine. It is a
// device of the machine that acts at the start of every vertical retrace, so in the real
// clock it runs about 70 times a second and in the sim clock at the same virtual moments.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_program.h"
#include "platform/machine.h"

class Pc;
class Vga;

enum class Aspect { crt, square };

struct WindowSettings {
  std::string title;
  Aspect aspect = Aspect::crt;
  int scale = 0;  // 0: the largest whole factor that fits the desktop
  bool fullscreen = false;
};

class FrontEnd : public Device {
 public:
  // `scheduled` false: the front-end never wakes the machine (none with the sim clock, so a
  // program waiting for input that cannot come is reported instead of spinning).
  FrontEnd(Pc& pc, bool scheduled);
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  VirtualTime next_event() const override { return next_frame_; }
  // Whether frames run at all; only then are close signals looked at.
  bool scheduled() const { return next_frame_ != NEVER; }
  void on_event(VirtualTime when) override;

  // The program has ended: show its last screen; with `wait`, keep it there until the person
  // closes the window (a terminal or nothing has nothing to wait for).
  virtual void finish(bool wait) { (void)wait; }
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
  Vga* vga() const;

 private:
  VirtualTime next_frame_ = NEVER;
  DeviceRegistration events_;
};

// Each returns null with a one-line reason in `error` when it cannot start.
std::unique_ptr<FrontEnd> make_none_front_end(Pc& pc);
std::unique_ptr<FrontEnd> make_window_front_end(Pc& pc, const WindowSettings& settings,
                                                std::string& error);
std::unique_ptr<FrontEnd> make_terminal_front_end(Pc& pc, std::string& error);
// Whether a window can be opened here: a display is named and SDL's video starts on it.
bool window_available();
