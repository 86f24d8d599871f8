// Bit rates through the kernel's arbitrary-rate interface (termios2), for
// the rates that have no termios constant. Kept apart because the kernel's
// termios headers cannot be included beside the C library's.
//
//   set_any_rate   put a rate in bits per second on a tty, both directions;
//                  0 or the errno of the failure
//   rate_of        the output rate the tty really runs at, -1 when unknown
#pragma once

namespace host::bios {

int set_any_rate(int fd, int rate);
int rate_of(int fd);

}  // namespace host::bios
