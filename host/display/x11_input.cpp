// A file of its own: the X headers' macros (None, Status, Window...) would
// clash with names elsewhere in the display.
#include "host/display/x11_input.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

bool connection_lost = false;

// Xlib calls these on the call that finds the connection dead, wherever
// that is. Neither ends the process: the host's quit path then runs as
// after any quit, so the accessory puts its files in order outside Xlib
// and with the whole host still there.
int note_lost(Display*) {
    connection_lost = true;
    return 0;
}

void keep_running(Display*, void*) { connection_lost = true; }

}  // namespace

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

void x11_input_survive_loss(X11Input* input) {
    if (!input) return;
    XSetIOErrorHandler(note_lost);  // the message is the host's, in one line
    XSetIOErrorExitHandler(reinterpret_cast<Display*>(input), keep_running, nullptr);
}

bool x11_input_lost() { return connection_lost; }

std::string x11_input_name(X11Input* input) {
    const char* name = input ? DisplayString(reinterpret_cast<Display*>(input)) : nullptr;
    return name ? name : "";
}

// Xlib converts a title through the C library's locale, which in the C
// locale this program runs in takes no character outside ASCII (SDL then
// leaves the UTF-8 title unset); the bytes go in as they are instead.
bool x11_input_set_title(SDL_Window* window, const std::string& utf8) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    const Atom utf8_string = XInternAtom(d, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const int n = static_cast<int>(utf8.size());
    for (const char* property : {"WM_NAME", "_NET_WM_NAME"})
        XChangeProperty(d, info.info.x11.window, XInternAtom(d, property, False), utf8_string, 8,
                        PropModeReplace, bytes, n);
    XFlush(d);
    return true;
}

#else

X11Input* x11_input_open(SDL_Window*) { return nullptr; }
int x11_input_fd(X11Input*) { return -1; }
bool x11_input_queued(X11Input*) { return false; }
void x11_input_survive_loss(X11Input*) {}
bool x11_input_lost() { return false; }
std::string x11_input_name(X11Input*) { return ""; }
bool x11_input_set_title(SDL_Window*, const std::string&) { return false; }

#endif

}  // namespace host
