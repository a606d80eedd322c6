// The frame's event pump gate; see window_events.h. The X library's names stay in this file.
#include "host/window_events.h"

#include <SDL_syswm.h>
#include <poll.h>

namespace {
// A frame pumps at least this often: 70 frames a second make that 10 a second. It also
// bounds the wait of an event read off the connection by anything but a pump.
constexpr int MOST_FRAMES_WITHOUT_PUMP = 7;
}  // namespace

EventPumpGate::EventPumpGate(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
    x_display_ = info.info.x11.display;
#else
  (void)window;
#endif
}

bool EventPumpGate::pump_now(bool displayed) {
  bool pump = x_display_ == nullptr || displayed ||
              ++frames_since_pump_ >= MOST_FRAMES_WITHOUT_PUMP ||
              SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!pump) {
    Display* display = static_cast<Display*>(x_display_);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    pump = QLength(display) > 0 || poll(&connection, 1, 0) != 0;
  }
#endif
  if (pump) frames_since_pump_ = 0;
  return pump;
}
