// Where an X11 window's input arrives, so that a wait can sleep on it
// instead of waking in slices to ask the driver.
//
//   x11_input_open     the X connection behind an SDL window, or nullptr
//                      when the window is not on X11
//   x11_input_fd       its socket, readable when new input comes
//   x11_input_queued   whether input waits already (read off the socket by
//                      an earlier call, so the socket would not show it);
//                      sends what the connection holds first
//   x11_input_survive_loss   from now on a lost connection does not end the
//                      process (Xlib's default): its calls do nothing more,
//                      and x11_input_lost says so
//   x11_input_lost     whether the connection to the X server was lost
//   x11_input_name     the display's name, as the connection was opened
//   x11_input_set_title  the window's title as UTF-8 in both of X's title
//                      properties; false when the window is not on X11
#pragma once

#include <string>

struct SDL_Window;

namespace host {

struct X11Input;

X11Input* x11_input_open(SDL_Window* window);
int x11_input_fd(X11Input* input);
bool x11_input_queued(X11Input* input);
void x11_input_survive_loss(X11Input* input);
bool x11_input_lost();
std::string x11_input_name(X11Input* input);
bool x11_input_set_title(SDL_Window* window, const std::string& utf8);

}  // namespace host
