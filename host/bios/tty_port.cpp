// A port on a tty: a real serial device, or the master of a pseudo-terminal.
//
// Contents
//   TtyPort: state and life
//   Opening and losing the device
//   Receiving
//   Sending
//   Status
//   The factories
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>

#include "host/bios/auto_device.h"
#include "host/bios/device_watch.h"
#include "host/bios/line_control.h"
#include "host/bios/line_rate.h"
#include "host/bios/line_settings.h"
#include "host/bios/marks.h"
#include "host/bios/port.h"
#include "host/bios/problems.h"
#include "host/quote.h"
#include "host/wait.h"
#include "pc/bios.h"

namespace host::bios {

namespace {

using Clock = std::chrono::steady_clock;

// How often the modem lines of a device are read again.
constexpr auto kModemRefresh = std::chrono::milliseconds(100);

int ms_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// ---------------------------------------------------------------------------
// TtyPort: state and life

class TtyPort : public Port {
public:
    TtyPort(std::string name, std::string path, bool pty, const PortSpec& fixed)
        : Port(std::move(name)),
          pty_(pty),
          path_(std::move(path)),
          rate_(fixed.rate),
          flow_(fixed.flow),
          dtr_(fixed.dtr),
          rts_(fixed.rts) {}
    ~TtyPort() override {
        let_peer_read();
        close_all();
    }

    bool create_pty();
    void let_peer_read();
    bool open_device();
    void wait_for_return();
    void back();

    uint16_t init(uint8_t init) override;
    uint16_t send(uint8_t byte) override;
    uint16_t receive() override;
    uint16_t status() override;
    std::string pty_path() const override { return pty_ ? path_ : std::string(); }
    std::string problem() const override { return problem_.message; }
    int descriptor(short& events) const override;
    int ms_until_due() const override;
    int device_fd() const override { return usable() ? fd_ : -1; }
    void readable(short revents) override;
    void due() override { reopen_if_due(false); }
    int rate() const override { return taken_rate_; }
    int control(LineRequest request) override {
        return fd_ >= 0 ? control_tty(name_, fd_, request) : ENODEV;
    }
    std::string state() const override;
    void tell_line(const char* how) const;
    // The line as it starts: at start-up there is no alert yet.
    void announce() {
        opened_ = true;
        tell_line("");
        opened("OPEN ");
        check_rate(false);
    }

private:
    bool usable() const { return fd_ >= 0 && (!pty_ || slave_fd_ >= 0); }
    ssize_t read_device(uint8_t* raw, std::size_t n);
    void close_all();
    bool apply_line();
    void check_rate(bool alert);
    void lost(int err);
    void tell_loss(const std::string& alert);
    void reopen_if_due(bool at_once);
    bool fill();
    int write_one(uint8_t byte);
    uint16_t line_status() const;
    uint8_t modem_status();
    void refresh_ready() {
        set_ready_status(static_cast<uint16_t>((line_status() | LS_DATA_READY) << 8 | modem_));
    }
    std::string line_text() const;
    // The line log's record of an opening; the command line's modem lines go on.
    void opened(const char* event) {
        line_event(name_, event + line_text());
        start_lines(name_, fd_, dtr_, rts_);
    }

    const bool pty_;
    std::string path_;   // the device, or the slave of the pseudo-terminal
    int fd_ = -1;        // the device, or the master
    int slave_fd_ = -1;  // our own hold on the slave: a peer that closes leaves no hang-up
    const int rate_;     // the command line's rate; 0: the program's
    const Flow flow_;    // the command line's flow control
    const int dtr_;      // the command line's DTR at every open: 1, 0, -1 as it is
    const int rts_;      // and its RTS
    int open_err_ = 0;   // why the device did not open last time
    std::optional<LinkMark> dead_link_;           // the link as it was when its device went
    LineSettings line_ = decode_init_byte(0xE3);  // until the program initialises the port
    int taken_rate_ = -1;                         // what the tty runs at, as read back
    bool rate_told_ = false;                      // the refused rate was shown in an alert
    bool opened_ = false;                         // the device was open once: a return is "back"
    termios last_{};                              // what went onto the tty last
    MarkDecoder decoder_;
    bool sending_ = false;  // a send waits for the device to take a byte
    bool stalled_ = false;  // a send timed out; until the device takes data again
    bool told_ = false;     // the user has seen an alert about the current problem
    bool gone_ = false;     // the device was lost and is not back yet
    Problem problem_;
    Clock::time_point next_open_{};
    DeviceWatch watch_;  // while a device is away
    // The last read gave bytes, but clearly less than a full read: the
    // device held little. The status that finds them all taken does not
    // read again at once, so the drain ends and the wait reads what came
    // meanwhile (or the status after it does): going on in small reads made
    // a flood through a socat pair slower. A tty's full read is a little
    // under a chunk (what its line discipline holds: 4093 bytes of 4096),
    // so less than seven eighths of one counts as little.
    bool held_little_ = false;
    uint8_t modem_ = 0;
    int modem_lines_ = -1;  // last TIOCMGET bits; -1 before the first
    Clock::time_point modem_at_{};
};

void TtyPort::close_all() {
    if (fd_ >= 0) {
        if (!pty_) ioctl(fd_, TIOCNXCL);
        close(fd_);
        fd_ = -1;
    }
    if (slave_fd_ >= 0) {
        close(slave_fd_);
        slave_fd_ = -1;
    }
}

// Closing a pseudo-terminal's master hangs its slave up, and the kernel
// drops what the other side has not read yet. So the last bytes sent are
// not lost to a peer that reads them a moment late, the master stays while
// the peer takes them, as long as it takes some each second.
void TtyPort::let_peer_read() {
    if (!pty_ || fd_ < 0 || slave_fd_ < 0) return;
    constexpr auto kPatience = std::chrono::seconds(1);
    int left = 0, last = 0;
    auto progress = Clock::now();
    for (;;) {
        // Polling the slave first lets the kernel hand it what is still on
        // its way from the master, so the count holds every byte sent.
        pollfd p{slave_fd_, POLLIN, 0};
        poll(&p, 1, 0);
        if (ioctl(slave_fd_, FIONREAD, &left) != 0 || left == 0) break;
        if (left != last) progress = Clock::now();
        last = left;
        if (Clock::now() - progress > kPatience) break;
        poll(nullptr, 0, 5);
    }
    if (left > 0)
        std::fprintf(stderr, "%s: %d bytes sent were not read on %s\n", name_.c_str(), left,
                     shown_path(path_).c_str());
}

// ---------------------------------------------------------------------------
// Opening and losing the device

// The line settings go onto the open tty at once: no reopen, no flush, and
// the speed is never B0, so DTR stays up.
bool TtyPort::apply_line() {
    termios base{};
    if (tcgetattr(fd_, &base) != 0) return false;
    // A pseudo-terminal cannot have line errors, and PARMRK on its slave
    // would double every 0xFF this side sends to the peer.
    const bool mark = !pty_;
    // A rate from the command line replaces the program's speed; one
    // without a termios constant goes on through termios2 below.
    LineSettings line = line_;
    line.flow = flow_;
    if (rate_ > 0) line.speed = standard_speed(rate_);
    termios t = raw_termios(line, base, mark);
    // The C library reads the settings back and answers EINVAL when the tty
    // did not take all of them: a pseudo-terminal forces 8 bits and no
    // parity, an adapter may lack a word length. What it took stays applied.
    if (tcsetattr(fd_, TCSANOW, &t) != 0 && errno != EINVAL) return false;
    if (rate_ > 0 && line.speed == B0) set_any_rate(fd_, rate_);  // what it took is read back
    decoder_.set_marking(mark, line_.parity != Parity::None);
    last_ = t;
    taken_rate_ = rate_of(fd_);
    if (taken_rate_ < 0) taken_rate_ = baud_of(cfgetospeed(&t));
    return true;
}

// "/dev/ttyUSB0 115200 8N1", from what the tty reports back.
std::string TtyPort::line_text() const {
    termios now{};
    if (fd_ < 0 || tcgetattr(fd_, &now) != 0) return path_;
    std::string flow = flow_name(flow_);
    if (!flow.empty()) flow = " " + flow;
    return path_ + " " + std::to_string(taken_rate_) + " " + frame_of(now) + flow;
}

// "COM1: /dev/ttyUSB0 115200 8N1", or "... back, 115200 8N1".
void TtyPort::tell_line(const char* how) const {
    line_changed();
    if (fd_ < 0) return;
    const std::string text = line_text();
    std::fprintf(stderr, "%s: %s%s%s\n", name_.c_str(), shown_path(path_).c_str(), how,
                 text.c_str() + path_.size());
    std::fflush(stderr);
}

// The line as tell_line says it, or why there is none and that it is
// looked for again.
std::string TtyPort::state() const {
    if (pty_) return fd_ >= 0 ? name_ + " pseudo-terminal " + path_ : name_ + " no pseudo-terminal";
    if (fd_ < 0) return waiting_state(name_, path_, gone_, open_err_);
    return name_ + " " + line_text();
}

// A rate the device did not take is told as asked and taken: on standard
// error each time, in an alert once per opening of the device.
void TtyPort::check_rate(bool alert) {
    if (rate_ <= 0 || taken_rate_ == rate_) return;
    const RateRefusal refused = rate_refusal(name_, path_, rate_, taken_rate_);
    std::fprintf(stderr, "vexa: %s\n", refused.message.c_str());
    std::fflush(stderr);
    if (!alert || rate_told_) return;
    rate_told_ = true;
    tell_user(refused.alert);
}

bool TtyPort::create_pty() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[PATH_MAX];
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0 ||
        ptsname_r(fd_, name, sizeof name) != 0 ||
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK) != 0) {
        problem_ = open_problem(name_, "a new pseudo-terminal", errno);
        close_all();
        return false;
    }
    path_ = name;
    slave_fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_fd_ < 0 || !apply_line()) {
        problem_ = open_problem(name_, path_, errno);
        close_all();
        return false;
    }
    return true;
}

bool TtyPort::open_device() {
    // "auto": no path until exactly one adapter is plugged in.
    if (path_.empty() && (path_ = pick_adapter(name_, problem_)).empty()) {
        open_err_ = ENOENT;
        return false;
    }
    if (dead_link_) {
        // The link still names the device that went: whatever has that
        // name now is not it.
        if (link_mark(path_) == dead_link_) {
            open_err_ = ENOENT;
            return false;
        }
        dead_link_.reset();
    }
    ++counters_.opens;
    int fd = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    open_err_ = fd < 0 ? errno : 0;
    if (fd < 0) {
        problem_ = open_problem(name_, path_, open_err_);
        return false;
    }
    termios probe{};
    if (tcgetattr(fd, &probe) != 0) {
        close(fd);
        open_err_ = kNotATty;
        problem_ = open_problem(name_, path_, kNotATty);
        return false;
    }
    // The claim: TIOCEXCL keeps other opens out (root excepted), flock tells
    // programs that check it, root ones too. A tty without TIOCEXCL is fine.
    ioctl(fd, TIOCEXCL);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno == EWOULDBLOCK ? kBusy : errno;
        close(fd);
        open_err_ = err;
        problem_ = open_problem(name_, path_, err);
        return false;
    }
    fd_ = fd;
    if (!apply_line()) {
        const int err = errno;
        close_all();
        open_err_ = err;
        problem_ = open_problem(name_, path_, err);
        return false;
    }
    decoder_.reset();
    watch_.stop();
    problem_ = {};
    told_ = false;
    gone_ = false;
    stalled_ = false;
    rate_told_ = false;
    modem_lines_ = -1;
    modem_at_ = {};
    return true;
}

// Away: wait for the device's path to change rather than trying it on a
// timer (the timer stays for a system without inotify).
void TtyPort::wait_for_return() {
    if (!watch_.start(path_.empty() ? by_id_folder() + "/" : path_)) return;
    // It may have come back before the watch was in place.
    const Problem gone = problem_;
    if (open_device())
        back();
    else if (open_err_ == ENOENT)
        problem_ = gone;
}

void TtyPort::back() {
    tell_line(opened_ ? " back," : "");
    opened(opened_ ? "BACK " : "OPEN ");
    opened_ = true;
    check_rate(false);
}

void TtyPort::lost(int err) {
    if (pty_) {
        // Only our hold on the slave can have gone; the path stays ours.
        if (slave_fd_ >= 0) close(slave_fd_);
        slave_fd_ = -1;
    } else {
        close_all();
        dead_link_ = link_mark(path_);
        std::fprintf(stderr, "%s: %s lost\n", name_.c_str(), shown_path(path_).c_str());
        std::fflush(stderr);
    }
    problem_ = lost_problem(name_, path_, err);
    line_event(name_, "LOST " + problem_.message.substr(name_.size() + 2));
    told_ = false;
    refresh_ready();
    next_open_ = Clock::now() + std::chrono::milliseconds(kReopenIntervalMs);
    if (!pty_) {
        gone_ = true;
        const std::string alert = problem_.alert;
        wait_for_return();
        tell_loss(alert);
    }
}

// A device lost while in use is told once per loss, at once: the line's
// state changes, and an alert says it is opened again when it is back
// (unless it came back already).
void TtyPort::tell_loss(const std::string& alert) {
    line_changed();
    if (!gone_ || told_) return;
    told_ = true;
    tell_user(alert);
}

void TtyPort::reopen_if_due(bool at_once) {
    if (usable() || (fd_ < 0 && pty_)) return;  // a pty that never started stays absent
    if (!pty_) {
        // With a watch, only a change on the way to the device is worth an
        // open; without one, the timer decides.
        // A busy or forbidden device gives no sign when it becomes free.
        const bool timer = Clock::now() >= next_open_;
        const bool missing = open_err_ == ENOENT || open_err_ == ENODEV || open_err_ == ENXIO;
        const bool due = watch_.fd() >= 0 ? (watch_.changed() || (timer && !missing)) : timer;
        if (!at_once && !due) return;
        next_open_ = Clock::now() + std::chrono::milliseconds(kReopenIntervalMs);
        if (open_device()) {
            back();
        } else {
            if (watch_.fd() < 0) wait_for_return();
            line_changed();  // why it does not open may have changed
        }
        return;
    }
    if (!at_once && Clock::now() < next_open_) return;
    next_open_ = Clock::now() + std::chrono::milliseconds(kReopenIntervalMs);
    ++counters_.opens;
    slave_fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_fd_ >= 0) {
        problem_ = {};
        apply_line();
    }
}

// ---------------------------------------------------------------------------
// Receiving

// What the device gave since the last look, as read(2) answers. The host's
// wait reads as the device turns readable, a status or receive that finds
// nothing held reads once more. After a quit nothing more is read.
ssize_t TtyPort::read_device(uint8_t* raw, std::size_t n) {
    if (!reading()) {
        errno = EAGAIN;
        return -1;
    }
    ssize_t got;
    do {
        ++counters_.reads;
        got = read(fd_, raw, n);
    } while (got < 0 && errno == EINTR);
    return got;
}

// One read of up to a chunk, into the result buffer. True when results
// were added.
bool TtyPort::fill() {
    if (fd_ < 0 || !may_read()) return false;
    uint8_t raw[kReadChunk];
    const ssize_t n = read_device(raw, sizeof raw);
    held_little_ = n > 0 && static_cast<std::size_t>(n) < sizeof raw * 7 / 8;
    if (n > 0) {
        uint16_t results[kReadChunk + 1];
        const std::size_t got = decoder_.decode(raw, static_cast<std::size_t>(n), results);
        line_read(name_, results, got);
        add_results(results, got);
        refresh_ready();
        return true;
    }
    if (n < 0 && errno == EAGAIN) return false;
    // A device reads 0 when it hangs up; a master reads EIO without a slave.
    lost(n == 0 ? 0 : errno);
    return false;
}

// In the host's wait: the device while it is usable and there is room for
// what it gives (its output too while a send waits), the watch on its path
// while it is away, and a reopen timer where there is no watch.
int TtyPort::descriptor(short& events) const {
    events = 0;
    if (usable()) {
        if (reading() && held() < kHoldLimit) events |= POLLIN;
        if (sending_) events |= POLLOUT;
        return events ? fd_ : -1;
    }
    if (watch_.fd() >= 0) events = POLLIN;
    return watch_.fd();
}

int TtyPort::ms_until_due() const {
    if (usable() || (fd_ < 0 && pty_)) return -1;  // a pty that never started stays absent
    if (!pty_ && watch_.fd() >= 0) {
        const bool missing = open_err_ == ENOENT || open_err_ == ENODEV || open_err_ == ENXIO;
        if (missing) return -1;  // only a change on its path brings it back
    }
    return ms_until(next_open_);
}

void TtyPort::readable(short revents) {
    if (!usable()) {
        reopen_if_due(false);
        return;
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) fill();
}

uint16_t TtyPort::receive() {
    // After a quit is asked for, only what was read already is served.
    if (reading() && !fill() && fd_ >= 0) {
        // The host's wait reads the device as it turns readable.
        ++counters_.waits;
        wait_until(wait_limits().receive_ms, [this] { return holds() || fd_ < 0 || !reading(); });
    }
    if (!holds()) return LS_TIMEOUT << 8;
    return take();
}

// ---------------------------------------------------------------------------
// Sending

// 1 written, 0 the device cannot take it now, -1 the device is gone.
int TtyPort::write_one(uint8_t byte) {
    ssize_t n;
    do {
        ++counters_.writes;
        n = write(fd_, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) {
        line_written(name_, &byte, 1);
        return 1;
    }
    if (n == 0 || errno == EAGAIN) return 0;
    lost(errno);
    return -1;
}

uint16_t TtyPort::send(uint8_t byte) {
    const uint16_t failed = static_cast<uint16_t>(LS_TIMEOUT << 8 | byte);
    if (!usable()) reopen_if_due(false);
    if (fd_ < 0) return failed;
    int r = write_one(byte);
    if (r == 0 && !stalled_) {
        // Wait, as the BIOS waits for the transmitter, but not for ever.
        sending_ = true;
        ++counters_.waits;
        wait_until(wait_limits().send_ms, [&] {
            r = fd_ < 0 ? -1 : write_one(byte);
            return r != 0;
        });
        sending_ = false;
        if (r == 0) {
            stalled_ = true;
            line_event(name_, "STALL");
            tell_user(stall_alert(name_));
        }
    }
    refresh_ready();
    if (r != 1) return failed;
    stalled_ = false;
    refresh_ready();
    return static_cast<uint16_t>(line_status() << 8 | byte);
}

// ---------------------------------------------------------------------------
// Status

uint16_t TtyPort::line_status() const {
    if (fd_ < 0) return LS_TIMEOUT;
    return stalled_ ? 0 : (LS_THR_EMPTY | LS_TSR_EMPTY);
}

// Modem lines in the BIOS's layout. A pseudo-terminal has none to ask
// (ENOTTY): it shows the lines of a connected null-modem cable.
uint8_t TtyPort::modem_status() {
    if (fd_ < 0) return modem_ = 0;
    if (pty_) return modem_ = 0xB0;
    const auto now = Clock::now();
    // Asked again only every kModemRefresh, also when the device answers
    // none (a pseudo-terminal's slave opened as a device refuses TIOCMGET).
    if (modem_at_ != Clock::time_point{} && now - modem_at_ < kModemRefresh) return modem_;
    modem_at_ = now;
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return modem_ = 0xB0;
    uint8_t m = 0;
    if (lines & TIOCM_CTS) m |= 0x10;
    if (lines & TIOCM_DSR) m |= 0x20;
    if (lines & TIOCM_RNG) m |= 0x40;
    if (lines & TIOCM_CAR) m |= 0x80;
    if (modem_lines_ >= 0) {
        const int changed = lines ^ modem_lines_;
        if (changed & TIOCM_CTS) m |= 0x01;
        if (changed & TIOCM_DSR) m |= 0x02;
        if ((modem_lines_ & TIOCM_RNG) && !(lines & TIOCM_RNG)) m |= 0x04;
        if (changed & TIOCM_CAR) m |= 0x08;
    }
    modem_lines_ = lines;
    return modem_ = m;
}

uint16_t TtyPort::status() {
    const bool after_little = held_little_;
    held_little_ = false;
    if (!holds() && drain_left() && reading() && !after_little) {
        if (!usable()) reopen_if_due(false);
        fill();
    }
    uint16_t ah = line_status();
    if (ready()) ah |= LS_DATA_READY;
    const uint16_t r = static_cast<uint16_t>(ah << 8 | modem_status());
    refresh_ready();
    return r;
}

uint16_t TtyPort::init(uint8_t init) {
    line_ = decode_init_byte(init);
    if (!usable()) reopen_if_due(true);
    if (fd_ >= 0 && !apply_line()) lost(errno);
    if (fd_ < 0) {
        // What the program asked for, even though no device takes it now.
        applied_ = raw_termios(line_, termios{}, !pty_);
        if (!told_ && !problem_.alert.empty()) {
            told_ = true;
            tell_user(problem_.alert);
        }
        return LS_TIMEOUT << 8;
    }
    applied_ = last_;
    tell_line("");
    line_event(name_, "SET " + line_text());
    check_rate(true);
    const uint16_t r = static_cast<uint16_t>(line_status() << 8 | modem_status());
    refresh_ready();
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// The factories

std::unique_ptr<Port> make_pty(std::string name, const PortSpec& fixed) {
    auto port = std::make_unique<TtyPort>(std::move(name), std::string(), true, fixed);
    if (port->create_pty()) port->announce();
    return port;
}

std::unique_ptr<Port> make_device(std::string name, const PortSpec& fixed) {
    // An empty path is "auto".
    auto port = std::make_unique<TtyPort>(std::move(name), fixed.device, false, fixed);
    if (port->open_device()) port->announce();
    return port;
}

}  // namespace host::bios
