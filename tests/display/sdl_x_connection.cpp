/*
 * Finds the X display SDL opened by trying low window ids until one belongs to an X11 window, then
 * hands out its socket or syncs with the server. Both calls look it up anew and return -1 without
 * one.
 */
#include "tests/display/sdl_x_connection.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace display_support {
namespace {

Display* connection() {
    for (Uint32 id = 1; id < 16; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
            return info.info.x11.display;
    }
    return nullptr;
}

}  // namespace

int sdl_x_connection_fd() {
    Display* c = connection();
    return c ? ConnectionNumber(c) : -1;
}

int sdl_x_read_into_queue() {
    Display* c = connection();
    if (!c) return -1;
    XSync(c, False);
    return XEventsQueued(c, QueuedAlready);
}

}  // namespace display_support
