// The ports that need no device: a loopback line and no line at all.
#include <termios.h>

#include <string>

#include "host/bios/line_control.h"
#include "host/bios/line_settings.h"
#include "host/bios/port.h"
#include "pc/bios.h"

namespace host::bios {

namespace {

// Every byte sent comes back, in order. Nothing can arrive while a receive
// would wait, so an empty line times out at once. Like a wire, it holds only
// so much: past that a send is not taken.
class LoopbackPort : public Port {
public:
    explicit LoopbackPort(std::string name) : Port(std::move(name)) { set_ready_status(ready()); }

    uint16_t init(uint8_t init) override {
        applied_ = raw_termios(decode_init_byte(init), termios{}, false);
        return ready();
    }
    uint16_t send(uint8_t byte) override {
        if (held() >= kCapacity) return static_cast<uint16_t>(LS_TIMEOUT << 8 | byte);
        const uint16_t result = byte;
        add_results(&result, 1);
        // Sent and at once received: both are in the log, in that order.
        line_written(name_, &byte, 1);
        line_read(name_, &result, 1);
        return static_cast<uint16_t>((LS_THR_EMPTY | LS_TSR_EMPTY) << 8 | byte);
    }
    uint16_t receive() override { return LS_TIMEOUT << 8; }
    uint16_t status() override { return ready(); }
    std::string state() const override { return name_ + " loopback"; }

private:
    static constexpr std::size_t kCapacity = 64 * 1024;
    static uint16_t ready() { return (LS_THR_EMPTY | LS_TSR_EMPTY) << 8 | 0xB0; }
};

// Nothing connected: every service reports a time-out.
class AbsentPort : public Port {
public:
    using Port::Port;

    uint16_t init(uint8_t init) override {
        applied_ = raw_termios(decode_init_byte(init), termios{}, false);
        return LS_TIMEOUT << 8;
    }
    uint16_t send(uint8_t byte) override { return static_cast<uint16_t>(LS_TIMEOUT << 8 | byte); }
    uint16_t receive() override { return LS_TIMEOUT << 8; }
    uint16_t status() override { return LS_TIMEOUT << 8; }
    std::string problem() const override { return name_ + ": not connected (none)"; }
    std::string state() const override { return name_ + " none"; }
};

}  // namespace

std::unique_ptr<Port> make_loopback(std::string name) {
    return std::make_unique<LoopbackPort>(std::move(name));
}

std::unique_ptr<Port> make_absent(std::string name) {
    return std::make_unique<AbsentPort>(std::move(name));
}

}  // namespace host::bios
