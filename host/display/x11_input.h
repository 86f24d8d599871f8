// Where an X11 window's input arrives, so that a wait can sleep on it
// instead of waking in slices to ask the driver.
//
//   x11_input_open     the X connection behind an SDL window, or nullptr
//                      when the window is not on X11
//   x11_input_fd       its socket, readable when new input comes
//   x11_input_queued   whether input waits already (read off the socket by
//                      an earlier call, so the socket would not show it);
//                      sends what the connection holds first
#pragma once

struct SDL_Window;

namespace host {

struct X11Input;

X11Input* x11_input_open(SDL_Window* window);
int x11_input_fd(X11Input* input);
bool x11_input_queued(X11Input* input);

}  // namespace host
