// The BIOS serial services over the host's two ports, and their start-up.
#include "pc/bios.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "gem/aes.h"
#include "host/bios/port.h"
#include "host/bios/ports.h"
#include "host/host.h"
#include "host/trace.h"
#include "host/wait.h"

namespace host {

namespace {

std::unique_ptr<bios::Port> ports[2];

// What each service serves: COM1, COM2, and for any other number a port
// that answers every service with a time-out, as COM1 and COM2 do while
// they are not there (before start-up, after shutdown). Never null, so a
// drain's receive and status make no test of their own.
const std::unique_ptr<bios::Port> no_port = bios::make_absent("no port");
bios::Port* served[3] = {no_port.get(), no_port.get(), no_port.get()};

bios::Port* port_of(uint16_t number) { return served[number < 2 ? number : 2]; }

std::unique_ptr<bios::Port> make_port(const PortSpec& line, const std::string& name) {
    switch (line.kind) {
        case PortSpec::Kind::Pty: return bios::make_pty(name, line);
        case PortSpec::Kind::Device: return bios::make_device(name, line);
        case PortSpec::Kind::Auto: {
            PortSpec any = line;
            any.device.clear();  // chosen when exactly one adapter is plugged in
            return bios::make_device(name, any);
        }
        case PortSpec::Kind::Loopback: return bios::make_loopback(name);
        case PortSpec::Kind::None: break;
    }
    return bios::make_absent(name);
}

// The ports in the host's wait: each device (or the watch for one that is
// away) is read whenever it turns readable, in every wait; new results on
// the port the program talks on are input for the program.
struct PortsSource final : WaitSource {
    int descriptors(pollfd* fds, int max) override {
        int n = 0;
        for (int i = 0; i < 2; ++i) {
            watched[i] = -1;
            short events = 0;
            const int fd = ports[i] ? ports[i]->descriptor(events) : -1;
            if (fd < 0 || n >= max) continue;
            watched[i] = n;
            fds[n++] = pollfd{fd, events, 0};
        }
        return n;
    }
    int ms_until_due() override {
        int ms = -1;
        for (auto& p : ports) {
            const int d = p ? p->ms_until_due() : -1;
            if (d >= 0 && (ms < 0 || d < ms)) ms = d;
        }
        return ms;
    }
    Gave readable(const pollfd* fds, int) override {
        Gave gave = Gave::Nothing;
        for (int i = 0; i < 2; ++i) {
            if (watched[i] < 0 || !fds[watched[i]].revents) continue;
            const std::size_t before = ports[i]->held();
            ports[i]->readable(fds[watched[i]].revents);
            if (ports[i]->talks() && ports[i]->held() > before) gave = Gave::ProgramInput;
        }
        return gave;
    }
    Gave due() override {
        for (auto& p : ports)
            if (p && p->ms_until_due() == 0) p->due();
        return Gave::Nothing;
    }
    bool holds_program_input() const override {
        for (auto& p : ports)
            if (p && p->talks() && p->holds()) return true;
        return false;
    }
    std::size_t program_input_held() const override { return bios_unserved(); }
    void program_waits() override { bios_new_drain(); }
    // Only asked and found empty, on a port whose descriptor tells when
    // input comes; a port without one cannot end a wait, so asking it is
    // busy, as is anything served, received or sent.
    Turn turn() const override {
        bool asked = false;
        for (auto& p : ports) {
            if (!p) continue;
            short events;
            if (p->served_or_called()) return Turn::Busy;
            if (p->asked() && (p->holds() || p->descriptor(events) < 0)) return Turn::Busy;
            asked = asked || p->asked();
        }
        return asked ? Turn::AskedEmpty : Turn::Untouched;
    }
    void quit_begins() override {
        for (auto& p : ports)
            if (p) p->stop_reading();
    }

    int watched[2] = {-1, -1};  // each port's place in the last descriptors
};

PortsSource ports_source;

[[gnu::cold, gnu::noinline]] void record(const char* call, uint16_t port, uint16_t result) {
    trace_call(call, {port, result});
}

std::function<void()> lines_watcher;  // told when a port's state may have changed

uint16_t traced(const char* call, uint16_t port, uint16_t result) {
    if (trace_on()) [[unlikely]]
        record(call, port, result);
    return result;
}

}  // namespace

namespace bios {

WaitLimits& wait_limits() {
    static WaitLimits limits;
    return limits;
}

Port* port_at(int number) { return number == 0 || number == 1 ? ports[number].get() : nullptr; }

bool Port::may_read() {
    if (!reading_) return false;
    if (held() < kHoldLimit) return true;
    if (!full_told_)
        std::fprintf(stderr,
                     "vexa: %s: %zu received bytes wait for the program; the line is read "
                     "again once it takes some\n",
                     name_.c_str(), kHoldLimit);
    full_told_ = true;
    return false;
}

void Port::add_results(const uint16_t* first, std::size_t n) {
    // What was taken goes before the buffer grows; the pointers follow it.
    const std::ptrdiff_t served = served_before_ + (next_ - mark_);
    std::size_t at = static_cast<std::size_t>(next_ - results_.data());
    if (at > 0 && at >= results_.size() / 2) {
        results_.erase(results_.begin(), results_.begin() + static_cast<std::ptrdiff_t>(at));
        at = 0;
    }
    results_.insert(results_.end(), first, first + n);
    next_ = mark_ = results_.data() + at;
    end_ = results_.data() + results_.size();
    served_before_ = served;
    const std::ptrdiff_t left = std::max<std::ptrdiff_t>(0, kDrainLimit - served);
    stop_ = next_ + std::min<std::ptrdiff_t>(end_ - next_, left);
}

void tell_user(const std::string& alert) {
    if (trace_on()) trace_text("bios_alert", {}, alert);
    form_alert(1, alert.c_str());
}

void line_changed() {
    if (lines_watcher) lines_watcher();
}

}  // namespace bios

void bios_init(const Config& config) {
    bios_shutdown();
    for (int i = 0; i < 2; ++i) {
        const PortSpec& line = config.com[i];
        const std::string name = "COM" + std::to_string(i + 1);
        ports[i] = make_port(line, name);
        served[i] = ports[i].get();
        const std::string path = ports[i]->pty_path();
        if (!path.empty()) {
            std::printf("%s: pseudo-terminal %s\n", name.c_str(), path.c_str());
            std::fflush(stdout);
        } else if (line.kind != PortSpec::Kind::None && !ports[i]->problem().empty()) {
            std::fprintf(stderr, "vexa: %s\n", ports[i]->problem().c_str());
        }
    }
    add_wait_source(ports_source);
}

void bios_shutdown() {
    remove_wait_source(ports_source);
    served[0] = served[1] = no_port.get();
    ports[0].reset();
    ports[1].reset();
}

std::string bios_port_state(int port) {
    const bios::Port* p = bios::port_at(port);
    return p ? p->state() : std::string();
}

void bios_watch_lines(std::function<void()> changed) { lines_watcher = std::move(changed); }

void bios_new_drain() {
    for (auto& p : ports)
        if (p) p->program_waits();
}

std::size_t bios_unserved() {
    std::size_t n = 0;
    for (auto& p : ports)
        if (p) n += p->held();
    return n;
}

}  // namespace host

// The services themselves: a port number that names no port times out.

uint16_t bios_serial_init(uint16_t port, uint8_t init) {
    const uint16_t r = host::port_of(port)->init(init);
    if (host::trace_on()) host::trace_call("bios_serial_init", {port, init, r});
    return r;
}

uint16_t bios_serial_send(uint16_t port, uint8_t byte) {
    host::bios::Port* p = host::port_of(port);
    p->note_called();
    const uint16_t r = p->send(byte);
    if (host::trace_on()) host::trace_call("bios_serial_send", {port, byte, r});
    return r;
}

// Recorded or not, a drain's receive and status are served the same way.

uint16_t bios_serial_receive(uint16_t port) {
    return host::traced("bios_serial_receive", port, host::port_of(port)->serve_receive());
}

uint16_t bios_serial_status(uint16_t port) {
    return host::traced("bios_serial_status", port, host::port_of(port)->serve_status());
}
