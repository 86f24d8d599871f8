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

bios::Port* port_of(uint16_t number) { return number < 2 ? ports[number].get() : nullptr; }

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

// The ports whose status the program asked for before the current event
// wait (the talk loop's port) end the accessory's timed wait on new input.
struct PortsSource final : InputSource {
    int watch(pollfd* fds, int max) override {
        int n = 0;
        for (auto& p : ports) {
            if (!p || !p->watched()) continue;
            if (p->input_held()) return -1;
            const int fd = p->input_fd();
            if (fd >= 0 && n < max) fds[n++] = pollfd{fd, POLLIN, 0};
        }
        return n;
    }
    // The next status of the watched ports answers without asking the device.
    void quiet() override {
        for (auto& p : ports)
            if (p) p->note_quiet();
    }
    void new_wait() override { bios_new_drain(); }
    // A turn that only found the polled ports empty. A port without a
    // descriptor cannot end a wait on new input, so it counts as busy.
    bool polled_empty() const override {
        for (auto& p : ports)
            if (p && p->polled() && !p->served_or_sent()) return true;
        return false;
    }
    bool busy() const override {
        for (auto& p : ports) {
            if (!p) continue;
            if (p->served_or_sent()) return true;
            if (p->polled() && (p->input_held() || p->input_fd() < 0)) return true;
        }
        return false;
    }
    std::size_t held() const override { return bios_unserved(); }
    void stop_reading() override {
        for (auto& p : ports)
            if (p) p->stop_reading();
    }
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
        const std::string path = ports[i]->pty_path();
        if (!path.empty()) {
            std::printf("%s: pseudo-terminal %s\n", name.c_str(), path.c_str());
            std::fflush(stdout);
        } else if (line.kind != PortSpec::Kind::None && !ports[i]->problem().empty()) {
            std::fprintf(stderr, "vexa: %s\n", ports[i]->problem().c_str());
        }
    }
    add_input_source(ports_source);
}

void bios_shutdown() {
    remove_input_source(ports_source);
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
        if (p) p->new_drain();
}

std::size_t bios_unserved() {
    std::size_t n = 0;
    for (auto& p : ports)
        if (p) n += p->unserved();
    return n;
}

}  // namespace host

// The services themselves: a port number that names no port times out.

uint16_t bios_serial_init(uint16_t port, uint8_t init) {
    host::bios::Port* p = host::port_of(port);
    const uint16_t r = p ? p->init(init) : LS_TIMEOUT << 8;
    if (host::trace_on()) host::trace_call("bios_serial_init", {port, init, r});
    return r;
}

uint16_t bios_serial_send(uint16_t port, uint8_t byte) {
    host::bios::Port* p = host::port_of(port);
    if (p) p->note_called();
    const uint16_t r = p ? p->send(byte) : static_cast<uint16_t>(LS_TIMEOUT << 8 | byte);
    if (host::trace_on()) host::trace_call("bios_serial_send", {port, byte, r});
    return r;
}

// Recorded or not, a drain's receive and status are served the same way.

uint16_t bios_serial_receive(uint16_t port) {
    host::bios::Port* p = host::port_of(port);
    return host::traced("bios_serial_receive", port, p ? p->serve_receive() : LS_TIMEOUT << 8);
}

uint16_t bios_serial_status(uint16_t port) {
    host::bios::Port* p = host::port_of(port);
    if (p) p->note_polled();
    return host::traced("bios_serial_status", port, p ? p->serve_status() : LS_TIMEOUT << 8);
}
