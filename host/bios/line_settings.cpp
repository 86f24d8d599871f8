#include "host/bios/line_settings.h"

namespace host::bios {

namespace {

// Speed codes 0..7 of bits 7-5, in the BIOS's order.
constexpr speed_t speeds[8] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600};
constexpr tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};

}  // namespace

LineSettings decode_init_byte(uint8_t init) {
    LineSettings line;
    line.speed = speeds[(init >> 5) & 7];
    // Parity codes 00 and 10 both mean none.
    switch ((init >> 3) & 3) {
        case 1: line.parity = Parity::Odd; break;
        case 3: line.parity = Parity::Even; break;
        default: line.parity = Parity::None; break;
    }
    line.stop_bits = (init & 0x04) ? 2 : 1;
    line.data_bits = 5 + (init & 3);
    return line;
}

termios raw_termios(const LineSettings& line, const termios& base, bool mark_errors) {
    termios t = base;
    // Input: no translation, no software flow control, no stripping. When
    // errors are marked, INPCK makes the line discipline report parity and
    // framing errors and PARMRK makes it mark them (and double a real 0xFF).
    t.c_iflag = mark_errors ? (INPCK | PARMRK) : 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // Keep HUPCL as the device had it; everything else comes from the byte.
    t.c_cflag = (base.c_cflag & HUPCL) | CREAD | CLOCAL;
    t.c_cflag |= sizes[line.data_bits - 5];
    if (line.parity != Parity::None) t.c_cflag |= PARENB;
    if (line.parity == Parity::Odd) t.c_cflag |= PARODD;
    if (line.stop_bits == 2) t.c_cflag |= CSTOPB;
    for (cc_t& c : t.c_cc) c = _POSIX_VDISABLE;
    // One byte satisfies a read; with O_NONBLOCK an empty line gives EAGAIN,
    // so a read of 0 can only mean a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, line.speed);
    cfsetospeed(&t, line.speed);
    return t;
}

int baud_of(speed_t speed) {
    switch (speed) {
        case B110: return 110;
        case B150: return 150;
        case B300: return 300;
        case B600: return 600;
        case B1200: return 1200;
        case B2400: return 2400;
        case B4800: return 4800;
        case B9600: return 9600;
        default: return -1;
    }
}

}  // namespace host::bios
