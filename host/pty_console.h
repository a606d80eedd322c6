// A host program on a pseudo-terminal of 80x25, its screen kept by libvterm and shown as
// text-mode cells (code page 437, the 16 PC colours): how the window lets the sysop use a
// program a door shells out to, on the local screen, with the window's keyboard.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_program.h"

struct VTerm;

class PtyConsole {
 public:
  static constexpr int COLUMNS = 80, ROWS = 25;

  // Null with a reason when no pseudo-terminal or no child could be had.
  static std::unique_ptr<PtyConsole> start(const std::vector<std::string>& argv,
                                           const std::filesystem::path& dir, std::string& error);
  ~PtyConsole();
  PtyConsole(const PtyConsole&) = delete;
  PtyConsole& operator=(const PtyConsole&) = delete;

  // Takes what the program wrote, waiting up to `timeout_ms` for it; false once the program
  // has ended and everything it wrote is on the screen.
  bool pump(int timeout_ms);
  // A named key (the names of the input scripts: Up, Enter, F1, ...) or a typed character.
  void press(std::string_view key, bool ctrl, bool alt);
  void type(char32_t c, bool ctrl, bool alt);
  // The person closed the window: the program gets a hang-up, as a terminal closing gives.
  void hang_up();
  // The screen as character and attribute pairs, the cursor's cell drawn inverted.
  void cells(std::array<std::uint8_t, COLUMNS * ROWS * 2>& out) const;
  HostProgramResult result() const { return result_; }

 private:
  PtyConsole(int master, int pid);
  void drain();
  void write_keys();

  int master_;
  int pid_;
  bool ended_ = false;
  VTerm* vterm_ = nullptr;
  HostProgramResult result_;
};
