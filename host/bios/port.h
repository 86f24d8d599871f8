// One serial port of the host, whatever it is connected to.
//
// A Port serves the four BIOS services for COM1 or COM2. Received results
// are held in the port's own buffer, in order: the host's wait fills it
// whenever the device turns readable (so the line is read while a dialog
// is up or the window is closed), a status or a receive that finds it
// empty reads the device once more (a status right after a read that found
// the device holding little does not: the wait reads what comes next), and
// the program's drain takes them through the services. The buffer holds
// at most kHoldLimit results; when it is full the device is not read until
// the program takes some, and the kernel holds the rest. At most
// kDrainLimit are shown waiting between two event waits (program_waits
// starts the next allowance). While a service blocks (a receive time-out,
// a send waiting for the device) it waits in the host's wait
// (host/wait.h), so input is queued, not lost.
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
#include <vector>

#include "host/bios/line_control.h"
#include "host/bios/ports.h"
#include "host/host.h"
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

// Results a port holds for the program at most.
constexpr std::size_t kHoldLimit = 4 * 1024 * 1024;

class Port {
public:
    explicit Port(std::string name) : name_(std::move(name)) {}
    virtual ~Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    virtual uint16_t init(uint8_t init) = 0;
    virtual uint16_t send(uint8_t byte) = 0;
    // Called when the port holds no result: wait for one, or time out.
    virtual uint16_t receive() = 0;
    // Called when no result is shown waiting.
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

    // In the host's wait: the descriptor to watch and its events (-1:
    // none), how long until the port is due (-1: never), and what came.
    virtual int descriptor(short& events) const {
        events = 0;
        return -1;
    }
    virtual int ms_until_due() const { return -1; }
    // The device while it is there, -1 otherwise (for tests' queries).
    virtual int device_fd() const { return -1; }
    virtual void readable(short /*revents*/) {}
    virtual void due() {}

    // The BIOS's receive and status, once per byte of a drain: a result
    // already read from the device, and the status word while one waits,
    // come from the buffer without a virtual or a system call; everything
    // else takes the port's own service.
    uint16_t serve_receive() {
        if (holds()) return take();
        note_called();
        return receive();
    }
    uint16_t serve_status() {
        note_asked();
        return ready() ? ready_status_ : status();
    }
    // Whether a result is shown waiting, whether one is held, and the next
    // result.
    bool ready() const { return next_ < stop_; }
    bool holds() const { return next_ < end_; }
    uint16_t take() { return *next_++; }
    std::size_t held() const { return static_cast<std::size_t>(end_ - next_); }

    // The program's event wait begins: a new allowance. The port whose
    // status was asked in the turn before is the one the program talks on.
    void program_waits() {
        talks_ = asked_;
        asked_ = false;
        called_ = false;
        served_before_ = 0;
        mark_ = next_;
        stop_ = next_ + std::min<std::ptrdiff_t>(end_ - next_, kDrainLimit);
    }
    void note_asked() { asked_ = true; }
    void note_called() { called_ = true; }
    bool talks() const { return talks_; }
    bool asked() const { return asked_; }
    // Since the program's event wait began: a result served or a call
    // that receives or sends.
    bool served_or_called() const { return called_ || served_before_ > 0 || next_ != mark_; }
    // A quit has begun: the device is not read again.
    void stop_reading() { reading_ = false; }

    const std::optional<termios>& applied() const { return applied_; }
    const PortCounters& counters() const { return counters_; }
    const std::string& name() const { return name_; }

protected:
    bool reading() const { return reading_; }
    // Whether the device may be read: reading and room in the buffer
    // (when it is full this says so once on standard error).
    bool may_read();
    void add_results(const uint16_t* first, std::size_t n);
    // What status answers while a result waits.
    void set_ready_status(uint16_t status) {
        ready_status_ = static_cast<uint16_t>(status | LS_DATA_READY << 8);
    }
    bool drain_left() const { return served_before_ + (next_ - mark_) < kDrainLimit; }

    std::string name_;
    std::optional<termios> applied_;
    // Counted where the calls are made, in the shipped code the tests
    // measure (a copy built for the tests would measure other code); only
    // the tests' hooks read them (bios_port_counters).
    PortCounters counters_;

private:
    std::vector<uint16_t> results_;     // the results read; [next_, end_) not yet taken
    const uint16_t* next_ = nullptr;    // the drain takes *next_++
    const uint16_t* end_ = nullptr;     // the end of what was read
    const uint16_t* stop_ = nullptr;    // where this wait's allowance ends
    const uint16_t* mark_ = nullptr;    // next_ when the allowance was last counted
    std::ptrdiff_t served_before_ = 0;  // taken in this wait's allowance before mark_
    uint16_t ready_status_ = 0;
    bool asked_ = false;      // status asked since the event wait began
    bool called_ = false;     // receive or send asked since then
    bool talks_ = false;      // status asked in the turn before it
    bool reading_ = true;     // false once a quit has begun
    bool full_told_ = false;  // the full buffer was told on standard error
};

std::unique_ptr<Port> make_pty(std::string name, const PortSpec& fixed);
std::unique_ptr<Port> make_device(std::string name, const PortSpec& fixed);
std::unique_ptr<Port> make_loopback(std::string name);
std::unique_ptr<Port> make_absent(std::string name);

}  // namespace host::bios
