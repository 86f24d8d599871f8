// SDL's own connection to the X server, behind its one window, for tests
// that look at what the window's wait sees. Its own file: the X headers'
// macros would clash with names in the tests.
//
//   sdl_x_connection_fd     the connection's socket (-1: no X11 window)
//   sdl_x_read_into_queue   makes a round trip, which reads every event the
//                           server has sent into Xlib's queue (off the
//                           socket); returns how many are queued
#pragma once

namespace display_support {

int sdl_x_connection_fd();
int sdl_x_read_into_queue();

}  // namespace display_support
