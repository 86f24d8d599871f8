// The ports that need no device: a loopback line and no line at all.
#include <termios.h>

#include <deque>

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
    using Port::Port;

    uint16_t init(uint8_t init) override {
        applied_ = raw_termios(decode_init_byte(init), termios{}, false);
        return ready();
    }
    uint16_t send(uint8_t byte) override {
        if (line_.size() >= kCapacity) return static_cast<uint16_t>(LS_TIMEOUT << 8 | byte);
        line_.push_back(byte);
        // Sent and at once received: both are in the log, in that order.
        line_written(name_, &byte, 1);
        const uint16_t back = byte;
        line_read(name_, &back, 1);
        return static_cast<uint16_t>((LS_THR_EMPTY | LS_TSR_EMPTY) << 8 | byte);
    }
    uint16_t receive() override {
        if (line_.empty()) return LS_TIMEOUT << 8;
        count_served();
        const uint8_t b = line_.front();
        line_.pop_front();
        return b;
    }
    uint16_t status() override {
        uint16_t r = ready();
        if (!line_.empty() && drain_left()) r |= LS_DATA_READY << 8;
        return r;
    }
    bool input_held() const override { return !line_.empty(); }
    std::string state() const override { return name_ + " loopback"; }

private:
    static constexpr std::size_t kCapacity = 64 * 1024;
    static uint16_t ready() { return (LS_THR_EMPTY | LS_TSR_EMPTY) << 8 | 0xB0; }
    std::deque<uint8_t> line_;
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
