// Contents
//   What the ports tell     chunks and events into the log and the watch
//   Modem lines and break   through one seam
//   Received text           what expect looks for
#include "host/bios/line_control.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "host/bios/line_log.h"
#include "host/bios/port.h"
#include "pc/bios.h"

namespace host {

namespace {

// COM1 0, COM2 1, anything else -1.
int number_of(const std::string& port) {
    if (port == "COM1") return 0;
    if (port == "COM2") return 1;
    return -1;
}

// ---------------------------------------------------------------------------
// Received text

// What arrived on one port since the last text found, and the text looked
// for. A text is looked for as the bytes arrive, so it is found however
// many come after it before the script looks.
class ReceivedWatch {
public:
    void add(const uint8_t* bytes, std::size_t n) {
        const char* p = reinterpret_cast<const char*>(bytes);
        since_.append(p, n);
        tail_.append(p, n);
        if (tail_.size() > 2 * kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
        search();
        trim();
    }
    void expect(const std::string& text) {
        want_ = text;
        looking_ = true;
        match_end_ = std::string::npos;
        searched_ = 0;
        search();
    }
    bool found() const { return looking_ && match_end_ != std::string::npos; }
    void done() {
        if (found()) since_.erase(0, match_end_);
        looking_ = false;
        want_.clear();
    }
    std::string tail() const {
        return tail_.size() > kTailBytes ? tail_.substr(tail_.size() - kTailBytes) : tail_;
    }

private:
    void search() {
        if (!looking_ || match_end_ != std::string::npos) return;
        const std::size_t at = since_.find(want_, searched_);
        if (at != std::string::npos) {
            match_end_ = at + want_.size();
            return;
        }
        // Where the next match may start: the text may straddle the next chunk.
        const std::size_t keep = want_.empty() ? 0 : want_.size() - 1;
        searched_ = since_.size() > keep ? since_.size() - keep : 0;
    }
    // The oldest bytes go once more than twice kExpectKeep wait, but never
    // a part a pending search still needs or the found text's end.
    void trim() {
        if (since_.size() <= 2 * kExpectKeep) return;
        std::size_t drop = since_.size() - kExpectKeep;
        if (looking_) drop = std::min(drop, found() ? match_end_ : searched_);
        since_.erase(0, drop);
        if (looking_) {
            if (found())
                match_end_ -= drop;
            else
                searched_ -= drop;
        }
    }

    std::string since_;
    std::string tail_;
    std::string want_;
    bool looking_ = false;
    std::size_t match_end_ = std::string::npos;
    std::size_t searched_ = 0;
};

bool watching = false;
ReceivedWatch watches[2];

ReceivedWatch* watch_of(int port) { return port == 0 || port == 1 ? &watches[port] : nullptr; }

}  // namespace

void bios_watch_received(bool on) {
    watching = on;
    if (!on) watches[0] = watches[1] = ReceivedWatch{};
}

void bios_expect(int port, const std::string& text) {
    if (ReceivedWatch* w = watch_of(port)) w->expect(text);
}

bool bios_expect_found(int port) {
    ReceivedWatch* w = watch_of(port);
    return w && w->found();
}

void bios_expect_done(int port) {
    if (ReceivedWatch* w = watch_of(port)) w->done();
}

std::string bios_received_tail(int port) {
    ReceivedWatch* w = watch_of(port);
    return w ? w->tail() : std::string();
}

int bios_talking_port() {
    auto asked = [](int n) {
        bios::Port* p = bios::port_at(n);
        return p && (p->asked() || p->talks());
    };
    return asked(1) && !asked(0) ? 1 : 0;
}

const char* line_name(LineRequest::Line line) {
    switch (line) {
        case LineRequest::Line::Dtr: return "DTR";
        case LineRequest::Line::Rts: return "RTS";
        case LineRequest::Line::Break: return "BREAK";
    }
    return "?";
}

int bios_line_control(int port, LineRequest request) {
    bios::Port* p = bios::port_at(port);
    return p ? p->control(request) : ENODEV;
}

namespace bios {

// ---------------------------------------------------------------------------
// What the ports tell

// Clean bytes go into RX records; a byte received with an error ends the
// record before it and is an ERROR record of its own.
void line_read(const std::string& port, const uint16_t* results, std::size_t n) {
    const int number = number_of(port);
    const bool logged = line_log_on(number);
    if (!logged && !watching) return;
    uint8_t bytes[kReadChunk + 1];
    std::size_t count = 0;
    auto flush = [&] {
        if (logged) line_log_data(number, false, bytes, count);
        if (watching && number >= 0) watches[number].add(bytes, count);
        count = 0;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (results[i] < 256) {
            bytes[count++] = static_cast<uint8_t>(results[i]);
            if (count == sizeof bytes) flush();
            continue;
        }
        flush();
        const uint8_t byte = static_cast<uint8_t>(results[i]);
        const uint8_t ah = static_cast<uint8_t>(results[i] >> 8);
        std::string what = "ERROR";
        if (ah & LS_BREAK) what += " break";
        if (ah & LS_PARITY) what += " parity";
        if ((ah & LS_FRAMING) && !(ah & LS_BREAK)) what += " framing";
        if (ah & LS_OVERRUN) what += " overrun";
        what += " ";
        log_escaped(what, &byte, 1);
        line_event(port, what);
        bytes[count++] = byte;  // the program is given it too, with the error
        if (watching && number >= 0) watches[number].add(bytes, count);
        count = 0;
    }
    flush();
}

void line_written(const std::string& port, const uint8_t* bytes, std::size_t n) {
    line_log_data(number_of(port), true, bytes, n);
}

void line_event(const std::string& port, std::string_view what) {
    line_log_event(number_of(port), what);
}

// ---------------------------------------------------------------------------
// Modem lines and break

namespace {

int plain_ioctl(int fd, unsigned long request, int* arg) { return ::ioctl(fd, request, arg); }

// Told on standard error once per port and line: a script that pulses DTR
// on a pseudo-terminal runs on, and says so once.
void tell_refused(const std::string& port, LineRequest request, int err) {
    static std::set<std::string> told;
    const std::string key = port + line_name(request.line);
    if (!told.insert(key).second) return;
    std::fprintf(stderr, "vexa: %s: %s cannot be set on this line (%s)\n", port.c_str(),
                 line_name(request.line), std::strerror(err));
    std::fflush(stderr);
}

std::string request_text(LineRequest request) {
    return std::string(line_name(request.line)) + (request.on ? " on" : " off");
}

}  // namespace

LineIoctl& line_ioctl() {
    static LineIoctl call = plain_ioctl;
    return call;
}

// DTR and RTS are read back where the driver keeps them (TIOCMGET), so the
// log says when a line did not follow.
int control_tty(const std::string& port, int fd, LineRequest request) {
    std::string what = request_text(request);
    int r = 0;
    int bit = 0;
    if (request.line == LineRequest::Line::Break) {
        r = line_ioctl()(fd, request.on ? TIOCSBRK : TIOCCBRK, nullptr);
    } else {
        bit = request.line == LineRequest::Line::Dtr ? TIOCM_DTR : TIOCM_RTS;
        r = line_ioctl()(fd, request.on ? TIOCMBIS : TIOCMBIC, &bit);
    }
    const int err = r == 0 ? 0 : errno;
    if (err != 0) {
        line_event(port, what + " refused: " + std::strerror(err));
        tell_refused(port, request, err);
        return err;
    }
    int lines = 0;
    if (bit != 0 && line_ioctl()(fd, TIOCMGET, &lines) == 0 && ((lines & bit) != 0) != request.on)
        what += request.on ? ", reads back off" : ", reads back on";
    line_event(port, what);
    return 0;
}

void start_lines(const std::string& port, int fd, int dtr, int rts) {
    if (dtr >= 0) control_tty(port, fd, {LineRequest::Line::Dtr, dtr != 0});
    if (rts >= 0) control_tty(port, fd, {LineRequest::Line::Rts, rts != 0});
}

int no_line_control(const std::string& port, LineRequest request) {
    line_event(port, request_text(request) + " refused: the line has no modem lines");
    tell_refused(port, request, ENOTTY);
    return ENOTTY;
}

}  // namespace bios
}  // namespace host
