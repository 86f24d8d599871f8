// The descriptor on which the window driver's input arrives, so that a wait
// can sleep until it comes instead of waking in slices to ask: under X11 the
// connection's socket (what Xlib's ConnectionNumber reads; every pump before
// a wait has drained Xlib's queue). A file of its own: the X headers' macros
// would clash with the host's names.
#include "host/display/window_fd.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace host {

int driver_input_fd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display)
        return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return -1;
}

}  // namespace host
