#include "host/bios/line_settings.h"

namespace host::bios {

namespace {

// Speed codes 0..7 of bits 7-5, in the BIOS's order.
constexpr speed_t speeds[8] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600};
constexpr tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};

struct Rate {
    int bps;
    speed_t speed;
};

// Every rate Linux has a constant for.
constexpr Rate rates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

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
    // Input: no translation, no stripping. When errors are marked, INPCK
    // makes the line discipline report parity and framing errors and PARMRK
    // makes it mark them (and double a real 0xFF).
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
    switch (line.flow) {
        case Flow::None: break;
        case Flow::RtsCts: t.c_cflag |= CRTSCTS; break;
        case Flow::XonXoff:
            t.c_iflag |= IXON | IXOFF;
            t.c_cc[VSTART] = 0x11;  // Ctrl-Q
            t.c_cc[VSTOP] = 0x13;   // Ctrl-S
            break;
    }
    // One byte satisfies a read; with O_NONBLOCK an empty line gives EAGAIN,
    // so a read of 0 can only mean a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (line.speed == B0) {
        // A rate without a constant is put on afterwards; until then the
        // tty keeps the rate it has.
        t.c_cflag |= base.c_cflag & (CBAUD | CIBAUD);
    } else {
        cfsetispeed(&t, line.speed);
        cfsetospeed(&t, line.speed);
    }
    return t;
}

speed_t standard_speed(int rate) {
    for (const Rate& r : rates)
        if (r.bps == rate) return r.speed;
    return B0;
}

int baud_of(speed_t speed) {
    for (const Rate& r : rates)
        if (r.speed == speed) return r.bps;
    return -1;
}

std::string frame_of(const termios& t) {
    char frame[4] = {'8', 'N', '1', '\0'};
    switch (t.c_cflag & CSIZE) {
        case CS5: frame[0] = '5'; break;
        case CS6: frame[0] = '6'; break;
        case CS7: frame[0] = '7'; break;
        default: break;
    }
    if (t.c_cflag & PARENB) frame[1] = (t.c_cflag & PARODD) ? 'O' : 'E';
    if (t.c_cflag & CSTOPB) frame[2] = '2';
    return frame;
}

const char* flow_name(Flow flow) {
    switch (flow) {
        case Flow::None: break;
        case Flow::RtsCts: return "rtscts";
        case Flow::XonXoff: return "xonxoff";
    }
    return "";
}

}  // namespace host::bios
