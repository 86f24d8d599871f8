// The serial ports' queries and knobs of host/bios/ports.h: built into the
// tests' hook library only, never into the vexa binary.
#include <sys/ioctl.h>

#include <cerrno>

#include "host/bios/port.h"
#include "host/bios/ports.h"

namespace host {

std::optional<termios> bios_applied_termios(int port) {
    bios::Port* p = bios::port_at(port);
    return p ? p->applied() : std::nullopt;
}

std::string bios_pty_path(int port) {
    bios::Port* p = bios::port_at(port);
    return p ? p->pty_path() : std::string();
}

std::string bios_port_problem(int port) {
    bios::Port* p = bios::port_at(port);
    return p ? p->problem() : std::string("no such port");
}

int bios_port_rate(int port) {
    bios::Port* p = bios::port_at(port);
    return p ? p->rate() : -1;
}

PortCounters bios_port_counters(int port) {
    bios::Port* p = bios::port_at(port);
    return p ? p->counters() : PortCounters{};
}

std::size_t bios_device_waiting(int port) {
    bios::Port* p = bios::port_at(port);
    int waiting = 0;
    // Zero also stands for a missing port, a closed device and a failed FIONREAD, so a 0 alone
    // does not show an open device with nothing waiting.
    if (!p || p->device_fd() < 0 || ioctl(p->device_fd(), FIONREAD, &waiting) != 0) return 0;
    return static_cast<std::size_t>(waiting);
}

namespace {

LineDriver line_driver = LineDriver::Device;
std::vector<LineCall> line_calls;
int kept_lines = TIOCM_DTR | TIOCM_RTS;  // what a stand-in driver reports

int recording_ioctl(int fd, unsigned long request, int* arg) {
    const bool gives_bits = request == TIOCMBIS || request == TIOCMBIC;
    // Only the set and clear requests bring line bits in arg. A break passes null and TIOCMGET has
    // arg filled in, so both are recorded with 0.
    LineCall call{request, gives_bits && arg ? *arg : 0, 0};
    int r = 0;
    if (line_driver == LineDriver::Device) {
        r = ::ioctl(fd, request, arg);
        call.result = r == 0 ? 0 : errno;
    } else if (request == TIOCMGET) {
        *arg = kept_lines;
    } else if (line_driver == LineDriver::Keeps && request == TIOCMBIS) {
        kept_lines |= *arg;
    } else if (line_driver == LineDriver::Keeps && request == TIOCMBIC) {
        // With DTR and RTS up, clearing DTR leaves RTS as it was, and the read back in control_tty
        // agrees. A driver that is neither Device nor Keeps answers 0 but leaves kept_lines alone,
        // so there a dropped DTR reads back on.
        kept_lines &= ~*arg;
    }
    // push_back may allocate and alter errno, which control_tty reads after a failed call, so the
    // value is put back.
    const int err = errno;
    line_calls.push_back(call);
    errno = err;
    return r;
}

}  // namespace

void bios_record_line_calls(LineDriver driver) {
    line_driver = driver;
    line_calls.clear();
    kept_lines = TIOCM_DTR | TIOCM_RTS;
    bios::line_ioctl() = recording_ioctl;
}

std::vector<LineCall> bios_line_calls() { return line_calls; }

void bios_set_wait_limits(int receive_ms, int send_ms) {
    // Zero or a negative limit brings back the default.
    bios::wait_limits().receive_ms = receive_ms > 0 ? receive_ms : kReceiveWaitMs;
    bios::wait_limits().send_ms = send_ms > 0 ? send_ms : kSendWaitMs;
}

}  // namespace host
