// When the window's frame pumps SDL's events. A pump reads the X connection (a system call
// and the X library's and SDL's locks), a good part of an idle window's cost at 70 frames a
// second; on X11 a frame pumps only when the connection has something to read, when a queue
// holds events already, or after the picture went to the display (the wait for the display's
// answer may read events into the X library's own queues), and at least a few times a second.
// Other window systems pump at every frame.
#pragma once

#include <SDL.h>

class EventPumpGate {
 public:
  explicit EventPumpGate(SDL_Window* window);
  // Whether this frame should pump; `displayed` says the picture went to the display since
  // the last frame.
  bool pump_now(bool displayed);

 private:
  void* x_display_ = nullptr;  // the X connection, null on other window systems
  int frames_since_pump_ = 0;
};
