// One serial port of the host, whatever it is connected to.
//
// A Port serves the four BIOS services for COM1 or COM2. Received bytes are
// read from the device in chunks into a buffer of results, so a burst costs
// one system call per chunk, not per byte; at most kDrainLimit of them are
// served between two event waits (new_drain starts the next allowance).
// While a service waits (a receive time-out, a send waiting for the device)
// the screen is kept alive (host/wait.h), so input is queued, not lost.
//
//   make_pty       a new pseudo-terminal; the host keeps the master and its
//                  own hold on the slave, so a peer may come and go
//   make_device    a tty device by path, claimed exclusively; a device that
//                  cannot be opened (or goes away) is looked for again
//                  (both take the rate and flow control the command line
//                  fixed, and say on standard error what the line runs at)
//   make_loopback  a line whose every sent byte comes back
//   make_absent    nothing: every service reports an error
//   tell_user      show a host alert (defined with the services)
//   line_changed   a port's state may have changed: whoever watches the
//                  lines learns it (defined with the services)
//   wait_limits    the receive and send time-outs in force
//   port_at        COM1 (0) or COM2 (1), or nullptr (defined with the services)
#pragma once

#include <termios.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/bios/line_control.h"
#include "host/bios/ports.h"
#include "host/host.h"
#include "host/trace.h"
#include "pc/bios.h"

namespace host::bios {

struct WaitLimits {
    int receive_ms = kReceiveWaitMs;
    int send_ms = kSendWaitMs;
};
WaitLimits& wait_limits();

void tell_user(const std::string& alert);
void line_changed();

class Port;
Port* port_at(int number);

class Port {
public:
    explicit Port(std::string name) : name_(std::move(name)) {}
    virtual ~Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    virtual uint16_t init(uint8_t init) = 0;
    virtual uint16_t send(uint8_t byte) = 0;
    virtual uint16_t receive() = 0;
    virtual uint16_t status() = 0;
    virtual std::string pty_path() const { return {}; }
    virtual std::string problem() const { return {}; }
    // The bits per second the line really runs at, -1 when it has none.
    virtual int rate() const { return -1; }
    // Raise or drop a modem line, start or end a break (line_control.h):
    // 0, or the errno the device answered.
    virtual int control(LineRequest request) { return no_line_control(name_, request); }
    // What the port is and how it stands, in one line (bios_port_state).
    virtual std::string state() const { return name_; }

    // A new allowance of kDrainLimit served results (an event wait came).
    // A port whose status was asked before this wait is watched by it.
    void new_drain() {
        watched_ = polled_;
        polled_ = false;
        called_ = false;
        quiet_ = false;
        allowance_ = kDrainLimit;
        mark_ = next_;
        stop_ = mark_ + std::min<std::ptrdiff_t>(end_ - mark_, allowance_);
    }

    // The BIOS's receive and status, once per byte of a drain: a result
    // already read from the device, and the status word while one waits,
    // come from the buffer without a virtual or a system call; everything
    // else takes the port's own service.
    // The status says again that AH has LS_DATA_READY, and the receive
    // looks at the same bound first: a drain's own test of the status, and
    // the receive right after it, then need no look of their own.
    uint16_t serve_receive() {
        if (can_serve() || has_result()) return take();
        note_called();
        return receive();
    }
    uint16_t serve_status() {
        return can_serve() ? static_cast<uint16_t>(ready_status_ | LS_DATA_READY << 8) : status();
    }
    uint16_t take() { return *next_++; }

    // What a timed event wait may watch for new input: the descriptor that
    // turns readable (-1: none), and whether input already taken from the
    // device waits to be served.
    virtual int input_fd() const { return -1; }
    virtual bool input_held() const { return has_result(); }
    // A quit has begun: the device is not read again.
    virtual void stop_reading() { reading_ = false; }
    // Input read from the device and not yet served.
    std::size_t unserved() const { return static_cast<std::size_t>(end_ - next_); }
    // The program asked for the status (the end of a drain goes this way).
    void note_polled() { polled_ = true; }
    // A receive or a send went through the port's service.
    void note_called() { called_ = true; }
    bool polled() const { return polled_; }
    // Since the last event wait began: a result was served or a byte sent.
    bool served_or_sent() const { return called_ || next_ != mark_; }
    bool watched() const { return watched_; }
    // A wait watched the descriptors of the watched ports to its end and
    // saw no input: the next status need not ask the device again (what
    // comes meanwhile ends the next wait at once). A port without a
    // descriptor was not watched, so its next status still looks.
    void note_quiet() { quiet_ = watched_ && input_fd() >= 0; }

    const std::optional<termios>& applied() const { return applied_; }
    const PortCounters& counters() const { return counters_; }
    const std::string& name() const { return name_; }

protected:
    bool has_result() const { return next_ != end_; }
    bool reading() const { return reading_; }
    // Whether the device may have input: false once after a quiet wait.
    bool worth_reading() {
        const bool quiet = quiet_;
        quiet_ = false;
        return !quiet;
    }
    bool can_serve() const { return next_ < stop_; }
    bool drain_left() const { return allowance_ - (next_ - mark_) > 0; }
    // New results in [first, last): the allowance left so far carries over.
    void set_results(const uint16_t* first, const uint16_t* last) {
        allowance_ = std::max<std::ptrdiff_t>(0, allowance_ - (next_ - mark_));
        mark_ = next_ = first;
        end_ = last;
        stop_ = first + std::min<std::ptrdiff_t>(last - first, allowance_);
    }
    // Served through the slow path (a port without a result buffer).
    void count_served() { --allowance_; }

    std::string name_;
    std::optional<termios> applied_;
    // Counted where the calls are made, in the shipped code the tests
    // measure (a copy built for the tests would measure other code); only
    // the tests' hooks read them (bios_port_counters).
    PortCounters counters_;
    // What status answers while a result waits (LS_DATA_READY in AH).
    void set_ready_status(uint16_t status) { ready_status_ = status; }

private:
    const uint16_t* next_ = nullptr;  // the next buffered result to serve
    const uint16_t* end_ = nullptr;
    const uint16_t* stop_ = nullptr;  // where this drain's allowance ends
    const uint16_t* mark_ = nullptr;  // the next result when the allowance was last counted
    std::ptrdiff_t allowance_ = kDrainLimit;
    bool polled_ = false;   // status asked since the last event wait began
    bool called_ = false;   // receive or send asked since then
    bool watched_ = false;  // status asked before the current event wait
    bool quiet_ = false;    // the last wait saw no input on the device
    bool reading_ = true;   // false once a quit has begun
    uint16_t ready_status_ = 0;
};

std::unique_ptr<Port> make_pty(std::string name, const PortSpec& fixed);
std::unique_ptr<Port> make_device(std::string name, const PortSpec& fixed);
std::unique_ptr<Port> make_loopback(std::string name);
std::unique_ptr<Port> make_absent(std::string name);

}  // namespace host::bios
