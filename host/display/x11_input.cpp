// A file of its own: the X headers' macros (None, Status, Window...) would
// clash with names elsewhere in the display.
#include "host/display/x11_input.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11)

// The connection itself stands for it: SDL owns it and keeps it for the
// window's life.
X11Input* x11_input_open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return reinterpret_cast<X11Input*>(info.info.x11.display);
}

int x11_input_fd(X11Input* input) {
    return input ? ConnectionNumber(reinterpret_cast<Display*>(input)) : -1;
}

// Drawing and most requests read whatever events came meanwhile into
// Xlib's queue; the flush also makes sure the server has every request
// before the wait, so the picture is not held back either.
bool x11_input_queued(X11Input* input) {
    return input && XEventsQueued(reinterpret_cast<Display*>(input), QueuedAfterFlush) > 0;
}

#else

X11Input* x11_input_open(SDL_Window*) { return nullptr; }
int x11_input_fd(X11Input*) { return -1; }
bool x11_input_queued(X11Input*) { return false; }

#endif

}  // namespace host
