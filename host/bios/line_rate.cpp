/*
 * Changes only the speed fields of the tty's current termios2, so frame and flow control stay as
 * set.
 */
#include "host/bios/line_rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace host::bios {

int set_any_rate(int fd, int rate) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    // Old speed bits must go first: B9600 left under BOTHER would read as B3000000.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(rate);
    t.c_ospeed = static_cast<speed_t>(rate);
    return ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno;
}

int rate_of(int fd) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return -1;
    // Bits per second, even when a B constant set the rate.
    return static_cast<int>(t.c_ospeed);
}

}  // namespace host::bios
