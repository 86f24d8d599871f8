// The serial ports' queries and knobs of host/bios/ports.h: built into the
// tests' hook library only, never into the vexa binary.
#include <sys/ioctl.h>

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
    if (!p || p->input_fd() < 0 || ioctl(p->input_fd(), FIONREAD, &waiting) != 0) return 0;
    return static_cast<std::size_t>(waiting);
}

void bios_set_wait_limits(int receive_ms, int send_ms) {
    bios::wait_limits().receive_ms = receive_ms > 0 ? receive_ms : kReceiveWaitMs;
    bios::wait_limits().send_ms = send_ms > 0 ? send_ms : kSendWaitMs;
}

}  // namespace host
