// One serial port of the host, whatever it is connected to.
//
// A Port serves the four BIOS services for COM1 or COM2. Received bytes are
// read from the device in chunks into a buffer of results, so a burst costs
// one system call per chunk, not per byte; at most kDrainLimit of them are
// served between two event waits (new_drain starts the next allowance).
// While a service waits (a receive time-out, a send waiting for the device)
// the display is pumped, so the window stays alive and input is queued.
//
//   make_pty       a new pseudo-terminal; the host keeps the master and its
//                  own hold on the slave, so a peer may come and go
//   make_device    a tty device by path, claimed exclusively; a device that
//                  cannot be opened (or goes away) is looked for again
//   make_loopback  a line whose every sent byte comes back
//   make_absent    nothing: every service reports an error
//   tell_user      show a host alert (defined with the services)
//   wait_limits    the receive and send time-outs in force
#pragma once

#include <termios.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/bios/ports.h"
#include "host/trace.h"

namespace host::bios {

struct WaitLimits {
    int receive_ms = kReceiveWaitMs;
    int send_ms = kSendWaitMs;
};
WaitLimits& wait_limits();

void tell_user(const std::string& alert);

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

    // A new allowance of kDrainLimit served results (an event wait came).
    // A port whose status was asked before this wait is watched by it.
    void new_drain() {
        watched_ = polled_;
        polled_ = false;
        quiet_ = false;
        allowance_ = kDrainLimit;
        mark_ = next_;
        stop_ = next_ + std::min<std::ptrdiff_t>(end_ - next_, allowance_);
        arm_fast_path();
    }

    // The fast path of a drain, free of virtual and system calls: a result
    // already read from the device, and the status word while one waits.
    // Taken only while calls are not being recorded; whether they are is
    // looked at whenever the port reads the device and at every event wait.
    bool fast_status() const { return next_ < fast_stop_; }
    bool fast_receive() const { return next_ < fast_end_; }
    uint16_t take() { return *next_++; }
    uint16_t ready_status() const { return ready_status_; }

    // What a timed event wait may watch for new input: the descriptor that
    // turns readable (-1: none), and whether input already taken from the
    // device waits to be served.
    virtual int input_fd() const { return -1; }
    virtual bool input_held() const { return has_result(); }
    // The program asked for the status (the end of a drain goes this way).
    void note_polled() { polled_ = true; }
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
        arm_fast_path();
    }
    // Served through the slow path (a port without a result buffer).
    void count_served() { --allowance_; }

    std::string name_;
    std::optional<termios> applied_;
    PortCounters counters_;
    uint16_t ready_status_ = 0;  // what status answers while a result waits

private:
    // While calls are recorded the fast bounds sit at the buffer's start,
    // where next_ never lies below them.
    void arm_fast_path() {
        const bool quiet = !trace_on();
        fast_end_ = quiet ? end_ : mark_;
        fast_stop_ = quiet ? stop_ : mark_;
    }

    const uint16_t* next_ = nullptr;  // buffered results not yet served
    const uint16_t* end_ = nullptr;
    const uint16_t* stop_ = nullptr;  // where this drain's allowance ends
    const uint16_t* mark_ = nullptr;  // next_ when the allowance was last counted
    const uint16_t* fast_end_ = nullptr;
    const uint16_t* fast_stop_ = nullptr;
    std::ptrdiff_t allowance_ = kDrainLimit;
    bool polled_ = false;   // status asked since the last event wait began
    bool watched_ = false;  // status asked before the current event wait
    bool quiet_ = false;    // the last wait saw no input on the device
};

std::unique_ptr<Port> make_pty(std::string name);
std::unique_ptr<Port> make_device(std::string name, std::string path);
std::unique_ptr<Port> make_loopback(std::string name);
std::unique_ptr<Port> make_absent(std::string name);

}  // namespace host::bios
