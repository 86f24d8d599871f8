// What the host's serial ports show to tests and tools.
//
// COM1 and COM2 are each a real tty device, a new pseudo-terminal (the host
// keeps the master, any program may open the slave), a loopback line or
// nothing. These queries and knobs sit beside the four BIOS services of
// pc/bios.h; the program never calls them, and all but bios_new_drain are
// built into the tests' hook library only (bios_test_hooks.cpp), never
// into the vexa binary.
//
//   bios_applied_termios  the settings the last initialisation built for a
//                         port (what the program asked for, before a
//                         pseudo-terminal forces 8 bits and no parity)
//   bios_pty_path         the slave path of a pseudo-terminal port, or ""
//   bios_port_problem     why a port cannot be used right now, or ""
//   bios_port_rate        the bits per second the device reports it runs
//                         at, -1 for a port without a device
//   bios_port_counters    system calls made for a port, for tests that must
//                         tell "one read per burst" from "one per byte"
//   bios_device_waiting   bytes the device holds that the port has not read
//                         yet, while the device is there (0 for a port
//                         without a descriptor)
//   bios_set_wait_limits  shorten the receive and send time-outs (tests);
//                         values <= 0 restore the defaults
//   bios_record_line_calls  record every modem-line and break call the
//                         ports make from now on (bios_line_calls), made
//                         on the device or answered by a stand-in driver
//                         that keeps the lines or ignores them
//   bios_port_state       what a port is and how it stands, in one line:
//                         "COM1 /dev/ttyUSB0 115200 8N1", "COM1 pseudo-
//                         terminal /dev/pts/7", "COM1 /dev/ttyUSB0 lost —
//                         waiting", "COM2 loopback" (built into the binary)
//   bios_watch_lines      call `changed` whenever a port's state may have
//                         changed (opened, lost, back, set anew); the BIOS
//                         knows nothing of who listens (built into the binary)
//   bios_new_drain        an event wait lies between: each port may serve
//                         another bounded drain of received bytes (the AES
//                         says so through host/wait.h's program_wait_begins)
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// How long a receive waits for a byte, and a send for the device to take one.
constexpr int kReceiveWaitMs = 1000;
constexpr int kSendWaitMs = 2000;
// How often a port that is gone is looked for again.
constexpr int kReopenIntervalMs = 500;
// Received bytes served between two event waits.
constexpr int kDrainLimit = 32 * 1024;
// Size of one read from the device.
constexpr int kReadChunk = 4096;

std::optional<termios> bios_applied_termios(int port);
std::string bios_pty_path(int port);
std::string bios_port_problem(int port);
int bios_port_rate(int port);
std::string bios_port_state(int port);
void bios_watch_lines(std::function<void()> changed);

struct PortCounters {
    uint64_t reads = 0;   // read(2) calls
    uint64_t writes = 0;  // write(2) calls
    uint64_t waits = 0;   // waits in the host's wait for a receive or a send
    uint64_t opens = 0;   // attempts to open the device
};
PortCounters bios_port_counters(int port);
std::size_t bios_device_waiting(int port);

void bios_set_wait_limits(int receive_ms, int send_ms);

struct LineCall {
    unsigned long request;  // TIOCMBIS, TIOCMBIC, TIOCMGET, TIOCSBRK, TIOCCBRK
    int bits;               // the TIOCM_ bits given (0 for the others)
    int result;             // 0, or the errno the call failed with
};
enum class LineDriver { Device, Keeps, Ignores };
void bios_record_line_calls(LineDriver driver);
std::vector<LineCall> bios_line_calls();

void bios_new_drain();
// Results the ports have read from their devices and not yet served. Once a
// quit is asked for, the ports read nothing more from their devices, so a
// quit can first let the accessory take these.
std::size_t bios_unserved();

}  // namespace host
