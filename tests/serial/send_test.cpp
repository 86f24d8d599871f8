// Sending bytes and lines with and without the echo check, on the real
// headless host: COM1 a pseudo-terminal with a test peer, COM2 a device (the
// slave of the test's own pseudo-terminal) that marks line errors. The echo
// alert is answered through the AES's input queue, as a user would.
#include "serial/send.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "dialogs/driver.h"
#include "dialogs/settings.h"
#include "files/modes.h"
#include "gem/aes.h"
#include "host/bios/ports.h"
#include "host/display/display.h"
#include "host/host.h"
#include "host/trace.h"
#include "pc/bios.h"
#include "serial/port.h"
#include "tests/bios/peer.h"
#include "tests/support/gem_input.h"
#include "tests/support/host_fixture.h"

namespace {

using host::PortSpec;
using vexa_test::bytes_of;
using vexa_test::Peer;

constexpr uint16_t kReturn = 0x1C0D;
const std::string kTimedOut = std::to_string(LS_TIMEOUT << 8);

// The BIOS calls and alerts recorded, shortened, runs of the same status
// poll folded into one item "status P xN".
std::vector<std::string> calls() {
    std::vector<std::string> out;
    auto add = [&out](const std::string& item) {
        if (!out.empty()) {
            std::string& last = out.back();
            const std::size_t x = last.rfind(" x");
            const std::string base = x == std::string::npos ? last : last.substr(0, x);
            if (base == item && item.rfind("status", 0) == 0) {
                const int n = x == std::string::npos ? 1 : std::stoi(last.substr(x + 2));
                last = base + " x" + std::to_string(n + 1);
                return;
            }
        }
        out.push_back(item);
    };
    for (const std::string& line : host::trace_lines()) {
        std::istringstream in(line);
        std::string name;
        long a = 0, b = 0, c = 0;
        in >> name;
        if (name == "bios_serial_send") {
            in >> a >> b >> c;
            add("send " + std::to_string(a) + " " + std::to_string(b));
        } else if (name == "bios_serial_status") {
            in >> a >> b;
            add("status " + std::to_string(a) + ((b & 0x100) ? " ready" : ""));
        } else if (name == "bios_serial_receive") {
            in >> a >> b;
            add("receive " + std::to_string(a) + " " + std::to_string(b));
        } else if (name == "form_alert") {
            add("alert");
        }
    }
    return out;
}

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the echo alert appears: shown once and answered with Return.
const Box& echo_alert_box() {
    static const Box box = [] {
        Box b;
        host::trace_clear();
        vexa_test::push_key(kReturn);
        form_alert(1, alert_text(5));
        for (const std::string& line : host::trace_lines()) {
            std::istringstream in(line);
            std::string name;
            in >> name;
            if (name == "form_center") in >> b.x >> b.y >> b.w >> b.h;
        }
        return b;
    }();
    return box;
}

// An answer to the echo alert: Return for its default button 1; a click for
// the others. Its three buttons are stacked at the right and centred, so
// button 2 lies at the middle; button 3 is found by clicking upwards from
// the bottom (clicks beside a button do nothing).
void push_answer(int button) {
    if (button == 1) {
        vexa_test::push_key(kReturn);
        return;
    }
    const Box& b = echo_alert_box();
    ASSERT_GT(b.w, 0) << "the alert's place is known";
    const int16_t x = static_cast<int16_t>(b.x + b.w - 24);
    if (button == 2) {
        vexa_test::push_click(x, static_cast<int16_t>(b.y + b.h / 2));
        return;
    }
    for (int y = b.y + b.h - 2; y > b.y + b.h / 2; y -= 3)
        vexa_test::push_click(x, static_cast<int16_t>(y));
}

class Sending : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vexa_test::start_headless_host();
        ASSERT_EQ(app_init(), 1);
        wind_update(END_UPDATE);
        echo_alert_box();
    }

    void SetUp() override {
        device_ = Peer::make_pty();
        ASSERT_GE(device_.fd(), 0);
        host::Config config;
        config.com[0] = {PortSpec::Kind::Pty, {}};
        config.com[1] = {PortSpec::Kind::Device, device_.slave_path()};
        host::bios_init(config);
        host::bios_set_wait_limits(100, 200);
        ASSERT_EQ(host::bios_port_problem(1), "");
        remote_ = Peer::open_path(host::bios_pty_path(0));
        ASSERT_GE(remote_.fd(), 0);
        port_init(0, 0xE3);
        port_init(1, 0xE3);
        link_options.newline_char = 13;
        link_options.add_linefeed = 1;
        link_options.echo_mode = 0;
        port_settings.port_number = 0;
        transmit_active = 0;
        host::events().clear();
        host::trace_clear();
    }

    void TearDown() override {
        host::events().clear();
        link_options.echo_mode = 0;
        transmit_active = 0;
        remote_.close();
        host::bios_shutdown();
        host::bios_set_wait_limits(0, 0);
    }

    // Bytes the remote side sends ahead, held at the port before the call.
    void reply_ahead(Peer& from, uint16_t port, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(from.write_all(bytes));
        bool ready = false;
        for (int i = 0; i < 60000 && !ready; ++i) {
            ready = (port_status(port) & 0x100) != 0;
            if (!ready) usleep(1000);
        }
        ASSERT_TRUE(ready);
        host::trace_clear();
    }

    Peer device_;  // the far end of COM2
    Peer remote_;  // the far end of COM1
};

TEST_F(Sending, WithoutEchoModeOneSendAndNothingElse) {
    EXPECT_EQ(serial_send_char('A'), 1);
    EXPECT_EQ(serial_send_char(0x1E61), 1);  // a key word: only its low byte goes
    EXPECT_EQ(calls(), (std::vector<std::string>{"send 0 65", "send 0 97"}));
    EXPECT_EQ(remote_.read_exactly(2), bytes_of("Aa"));
}

TEST_F(Sending, EchoCheckOutcomes) {
    struct Case {
        const char* name;
        uint16_t port;
        std::vector<uint8_t> reply;  // what the remote side sends back
        uint16_t received;           // what the check then reads
        bool alert;
    };
    const Case cases[] = {
        {"the byte comes back", 0, bytes_of("a"), 'a', false},
        {"another byte comes back", 0, bytes_of("x"), 'x', true},
        // The low byte matches, but it came with a framing error.
        {"the byte with a line error", 1, {0xFF, 0x00, 'a'}, (LS_FRAMING << 8) | 'a', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port_settings.port_number = static_cast<int16_t>(c.port);
        link_options.echo_mode = 1;
        if (c.received >= 256) {
            // A pseudo-terminal has no line errors, and with PARMRK on it would
            // double the test's 0xFF. Without it the bytes reach the port as a
            // marking line discipline delivers a byte with a framing error.
            termios t{};
            ASSERT_EQ(tcgetattr(device_.fd(), &t), 0);
            t.c_iflag &= ~tcflag_t(PARMRK);
            tcsetattr(device_.fd(), TCSANOW, &t);
        }
        reply_ahead(c.port == 0 ? remote_ : device_, c.port, c.reply);
        if (c.alert) push_answer(1);
        EXPECT_EQ(serial_send_char('a'), 1);
        const std::string p = std::to_string(c.port);
        std::vector<std::string> expected = {"send " + p + " 97", "status " + p + " ready",
                                             "receive " + p + " " + std::to_string(c.received)};
        if (c.alert) expected.push_back("alert");
        EXPECT_EQ(calls(), expected);
        EXPECT_EQ(link_options.echo_mode, 1) << "going on keeps the check";
        EXPECT_EQ(port_status(c.port) & 0x100, 0) << "the echo was used up";
        EXPECT_EQ((c.port == 0 ? remote_ : device_).read_exactly(1), bytes_of("a"));
    }
}

TEST_F(Sending, MissingEchoPollsThenReadsThenAsks) {
    link_options.echo_mode = 1;
    push_answer(1);
    EXPECT_EQ(serial_send_char('a'), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"send 0 97", "status 0 x10001",
                                                 "receive 0 " + kTimedOut, "alert"}));
    EXPECT_EQ(link_options.echo_mode, 1);
}

TEST_F(Sending, AgainSendsOnceMoreWithWhatIsLeftOfTheBudget) {
    link_options.echo_mode = 1;
    push_answer(2);
    push_answer(1);
    EXPECT_EQ(serial_send_char('a'), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"send 0 97", "status 0 x10001",
                                                 "receive 0 " + kTimedOut, "alert", "send 0 97",
                                                 "status 0", "receive 0 " + kTimedOut, "alert"}));
    EXPECT_EQ(remote_.read_exactly(2), bytes_of("aa"));
}

TEST_F(Sending, StopSwitchesTheCheckOffAndLeavesTheModesAlone) {
    link_options.echo_mode = 1;
    capture_active = 0;
    push_answer(3);
    EXPECT_EQ(serial_send_char('a'), 0);
    host::events().clear();  // clicks the alert did not need
    EXPECT_EQ(calls(), (std::vector<std::string>{"send 0 97", "status 0 x10001",
                                                 "receive 0 " + kTimedOut, "alert"}));
    EXPECT_EQ(link_options.echo_mode, 0);
    EXPECT_EQ(transmit_active, 0);
    EXPECT_EQ(capture_active, 0);
}

TEST_F(Sending, StopInTheMiddleOfATransmittedLine) {
    link_options.echo_mode = 1;
    transmit_active = 1;
    reply_ahead(remote_, 0, bytes_of("a"));  // 'a' comes back, 'b' does not
    push_answer(3);
    serial_send_line("abc");
    host::events().clear();
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"send 0 97", "status 0 ready", "receive 0 97", "send 0 98",
                                        "status 0 x10001", "receive 0 " + kTimedOut, "alert",
                                        "send 0 13", "send 0 10"}));
    EXPECT_EQ(remote_.read_exactly(4), bytes_of("ab\r\n"));
    EXPECT_EQ(transmit_active, 0) << "the transmission has ended";
    EXPECT_EQ(link_options.echo_mode, 0);
}

// A peer that stops reading while a file is sent: the line that stalls
// ends the transmission, with the one alert the port gives about the
// stall, and nothing after the stall goes out or is told as sent. Once the
// peer reads again, the torn line's end goes out before the next byte, so
// that starts a line of its own.
TEST_F(Sending, ALineThatStopsTakingDataEndsTheTransmissionAndOwesItsLineEnd) {
    transmit_active = 1;
    const std::string line(70, 'q');
    std::string claimed;  // what the sending said went out
    int lines = 0;
    push_answer(1);  // the port's alert about the stall
    for (; transmit_active && lines < 100000; ++lines) {
        const int16_t n = serial_send_line(line.c_str());
        claimed += line.substr(0, static_cast<std::size_t>(n));
        if (transmit_active) claimed += "\r\n";
    }
    ASSERT_EQ(transmit_active, 0) << "the transmission ended after " << lines << " lines";
    ASSERT_NE(claimed.size() % (line.size() + 2), 0u) << "the stall tore a line";
    host::events().clear();
    std::vector<std::string> alerts;
    for (const std::string& c : host::trace_lines())
        if (c.rfind("form_alert ", 0) == 0) alerts.push_back(c);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("stopped taking data"), std::string::npos) << alerts[0];
    // The peer reads again: it gets exactly what was claimed.
    const std::vector<uint8_t> got = remote_.read_exactly(claimed.size() + 1, 500);
    const std::string arrived(got.begin(), got.end());
    EXPECT_EQ(arrived.size(), claimed.size());
    EXPECT_TRUE(arrived == claimed) << "the bytes differ";
    EXPECT_EQ(serial_send_char('k'), 1);
    EXPECT_EQ(remote_.read_exactly(3), bytes_of("\r\nk"));
    EXPECT_EQ(serial_send_char('l'), 1);
    EXPECT_EQ(remote_.read_exactly(1), bytes_of("l")) << "the line end went once";
}

TEST_F(Sending, LinesEndWithCarriageReturnAndLineFeed) {
    struct Case {
        const char* line;
        int16_t add_linefeed;
        int16_t newline_char;
        const char* arrives;
    };
    const Case cases[] = {
        {"hello", 1, 13, "hello\r\n"},
        {"hello", 0, 13, "hello\r"},
        {"hello", 0, 10, "hello\r"},  // the CR does not follow the window's line end
        {"", 1, 13, "\r\n"},
        {"", 0, 13, "\r"},
        {"\xE9\xFF~", 1, 13, "\xE9\xFF~\r\n"},  // bytes above 127 travel unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrives);
        link_options.add_linefeed = c.add_linefeed;
        link_options.newline_char = c.newline_char;
        serial_send_line(c.line);
        const std::string expected = c.arrives;
        EXPECT_EQ(remote_.read_exactly(expected.size()), bytes_of(expected));
        EXPECT_EQ(remote_.drain(), std::vector<uint8_t>{}) << "nothing more";
    }
    host::trace_clear();
    link_options.add_linefeed = 1;
    serial_send_newline();
    EXPECT_EQ(calls(), (std::vector<std::string>{"send 0 13", "send 0 10"}));
    EXPECT_EQ(remote_.read_exactly(2), bytes_of("\r\n"));
}

TEST_F(Sending, PortOperationsReachTheirPort) {
    port_send(1, 0x1C35);  // the low byte of a word
    EXPECT_EQ(device_.read_exactly(1), bytes_of("5"));
    ASSERT_TRUE(device_.write_all(bytes_of("r")));
    EXPECT_EQ(port_receive(1), 'r');
    EXPECT_EQ(port_init(1, 0xA3) & 0x8000, 0);
    const auto applied = host::bios_applied_termios(1);
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(cfgetospeed(&*applied), B2400);
    EXPECT_EQ(port_status(5) & 0x8000, 0x8000) << "no such port";
}

}  // namespace
