// What the host's serial ports tell the user with alerts, on the real
// headless host: a device that cannot be opened (once, at the program's
// first initialisation of the port) and a peer that stops reading (once per
// stall, and later sends fail at once until it reads again).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/bios/ports.h"
#include "host/display/display.h"
#include "host/host.h"
#include "host/trace.h"
#include "pc/bios.h"
#include "tests/bios/peer.h"
#include "tests/support/gem_input.h"
#include "tests/support/host_fixture.h"

namespace {

using host::PortSpec;
using vexa_test::Peer;

constexpr uint16_t kReturn = 0x1C0D;

std::vector<std::string> alerts() {
    std::vector<std::string> out;
    for (const std::string& line : host::trace_lines())
        if (line.rfind("bios_alert ", 0) == 0) out.push_back(line);
    return out;
}

class PortAlerts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vexa_test::start_headless_host(); }
    void SetUp() override {
        host::events().clear();
        host::trace_clear();
    }
    void TearDown() override {
        host::events().clear();
        host::bios_shutdown();
        host::bios_set_wait_limits(0, 0);
    }
    static void start(PortSpec com1) {
        host::Config config;
        config.com[0] = std::move(com1);
        config.com[1] = {PortSpec::Kind::None, {}};
        testing::internal::CaptureStderr();
        host::bios_init(config);
        stderr_text = testing::internal::GetCapturedStderr();
        host::bios_set_wait_limits(100, 200);
        host::trace_clear();
    }
    static inline std::string stderr_text;
};

TEST_F(PortAlerts, ADeviceThatCannotBeOpenedIsToldAtTheFirstInitialisation) {
    const std::string path = "/nonexistent-vexa-dir/ttyACM3";
    start({PortSpec::Kind::Device, path});
    EXPECT_NE(stderr_text.find(path), std::string::npos) << stderr_text;
    vexa_test::push_key(kReturn);
    EXPECT_NE(bios_serial_init(0, 0xE3) & 0x8000, 0);
    const auto told = alerts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("COM1: cannot open"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(path), std::string::npos) << told[0];
    EXPECT_TRUE(vexa_test::trace_has("form_alert_result 1"));
    EXPECT_TRUE(host::events().empty()) << "the alert took its answer";

    bios_serial_init(0, 0xFB);  // a second time: not again
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(PortAlerts, APeerThatStopsReading) {
    start({PortSpec::Kind::Pty, {}});
    Peer peer = Peer::open_path(host::bios_pty_path(0));
    ASSERT_GE(peer.fd(), 0);
    bios_serial_init(0, 0xE3);
    vexa_test::push_key(kReturn);

    // Send until the line is full: the send that times out reports it.
    std::vector<uint8_t> taken;
    uint16_t r = 0;
    for (int i = 0; i < (1 << 20); ++i) {
        const uint8_t b = static_cast<uint8_t>(i * 13 + 1);
        r = bios_serial_send(0, b);
        if (r & 0x8000) break;
        taken.push_back(b);
    }
    ASSERT_NE(r & 0x8000, 0) << "a send timed out";
    auto told = alerts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("COM1"), std::string::npos) << told[0];

    // Further sends fail at once, without waiting and without a new alert.
    const auto before = host::bios_port_counters(0);
    EXPECT_NE(bios_serial_send(0, 'x') & 0x8000, 0);
    EXPECT_NE(bios_serial_send(0, 'y') & 0x8000, 0);
    EXPECT_EQ(host::bios_port_counters(0).waits, before.waits);
    EXPECT_EQ(alerts().size(), 1u);

    // The peer reads again: everything taken arrives, and sending works.
    std::vector<uint8_t> got = peer.read_exactly(taken.size());
    EXPECT_EQ(got, taken);
    EXPECT_EQ(bios_serial_send(0, 'z') & 0x8000, 0);
    EXPECT_EQ(peer.read_exactly(1), vexa_test::bytes_of("z"));
}

}  // namespace
