// What a tty reports through the kernel's arbitrary-rate interface, as a
// program on the other end (stty, a terminal) would read it.
//
//   peer_rate  the output rate of the tty on fd in bits per second, -1
#pragma once

namespace vexa_test {

int peer_rate(int fd);

}  // namespace vexa_test
