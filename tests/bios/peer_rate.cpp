/*
 * Reads a tty's output speed as a plain number from the kernel's termios2, where rates without a
 * termios constant show too.
 */
#include "tests/bios/peer_rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vexa_test {

int peer_rate(int fd) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return -1;
    return static_cast<int>(t.c_ospeed);
}

}  // namespace vexa_test
