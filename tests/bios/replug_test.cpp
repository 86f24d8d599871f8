// A device that is pulled out and plugged in again, many times, served the
// way the talk loop serves its port: each round polls the status, takes
// what waits, and waits for the port's descriptors until the next round.
// The device's side speaks first after each replug, as a board's banner
// does, before the host can have opened it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/bios/line_log.h"
#include "host/bios/ports.h"
#include "host/display/display.h"
#include "host/host.h"
#include "host/wait.h"
#include "pc/bios.h"
#include "tests/bios/log_reader.h"
#include "tests/bios/peer.h"
#include "tests/bios/socat_device.h"
#include "tests/files/temp_dir.h"

namespace {

using host::PortSpec;
using vexa_test::SocatDevice;

constexpr int kCycles = 200;

class Replug : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/vexa-replug-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        host::bios_shutdown();
        host::bios_set_wait_limits(0, 0);
        unlink((dir_ + "/ttyUSB0").c_str());
        unlink((dir_ + "/pts").c_str());
        unlink((dir_ + "/line.log").c_str());
        rmdir(dir_.c_str());
    }

    // One round of the talk loop: a bounded event wait (the host's, with
    // no screen: what the ports watch ends it), then the drain.
    void round(int wait_ms) {
        host::program_wait_begins(wait_ms, 0);
        host::wait_for_program(wait_ms);
        host::program_wait_ends(false);
        while (bios_serial_status(0) & 0x100) {
            const uint16_t r = bios_serial_receive(0);
            if (r < 256) received_ += static_cast<char>(r);
        }
    }

    // Rounds until done() holds, for at most limit_ms (a bound, not a
    // measure: a loaded machine may need much of it).
    bool serve_until(const std::function<bool()>& done, int limit_ms = 20000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            round(50);
        }
        return true;
    }

    // Each loss is told once in an alert; a Return waits to answer it.
    static void answer_the_loss_alert() {
        host::events().clear();
        host::InputEvent e;
        e.kind = host::InputEvent::Kind::Key;
        e.key = 0x1C0D;
        host::events().push(e);
    }

    bool send_line(const std::string& line) {
        for (char c : line)
            if (bios_serial_send(0, static_cast<uint8_t>(c)) & 0x8000) return false;
        return true;
    }

    std::string dir_;
    std::string received_;
};

TEST_F(Replug, EveryCycleIsToldAndLosesNoLineEitherWay) {
    SocatDevice device(dir_ + "/ttyUSB0");
    ASSERT_TRUE(device.plug_in()) << "socat is needed (scripts/deps.sh installs it)";
    testing::internal::CaptureStderr();
    host::Config config;
    config.com[0] = {PortSpec::Kind::Device, device.link(), 115200};
    config.com[1] = {PortSpec::Kind::None, {}};
    host::bios_init(config);
    host::bios_set_wait_limits(100, 2000);
    EXPECT_EQ(bios_serial_init(0, 0xE3) & 0x8000, 0);

    int host_got = 0;    // the device's lines the host received
    int device_got = 0;  // the host's lines the device received
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        if (cycle > 0) {
            answer_the_loss_alert();
            device.pull_out(cycle % 2 == 0);  // every other time it leaves its link behind
            ASSERT_TRUE(serve_until([] { return !host::bios_port_problem(0).empty(); }))
                << "the loss is noticed";
            EXPECT_TRUE(host::events().empty()) << "the loss was not told in an alert";
            ASSERT_TRUE(device.plug_in());
        }
        // The device speaks at once; the host must open it in time to hear.
        const std::string from_device = "d" + std::to_string(cycle) + "\n";
        ASSERT_TRUE(device.write_all(from_device));
        received_.clear();
        const bool heard = serve_until([&] { return received_.find('\n') != std::string::npos; });
        if (heard && received_ == from_device) ++host_got;
        EXPECT_EQ(received_, from_device);

        const std::string from_host = "h" + std::to_string(cycle) + "\n";
        EXPECT_TRUE(send_line(from_host));
        if (device.read_until('\n') == from_host) ++device_got;
    }
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host_got, kCycles);
    EXPECT_EQ(device_got, kCycles);

    // One lost and one back line per replug, each with the line's state.
    auto count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = told.find(what); at != std::string::npos;
             at = told.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("COM1: " + device.link() + " lost\n"), kCycles - 1) << told.substr(0, 2000);
    EXPECT_EQ(count("COM1: " + device.link() + " back, 115200 8N1\n"), kCycles - 1)
        << told.substr(0, 2000);
}

// Killed, the device leaves its link naming a pseudo-terminal that the
// system then gives to the next program that asks: the link is not followed
// to it, only to the device that comes back with a new link. The name the
// link leaves behind is a second link here, so that the test, not the
// system's other users, decides what the name leads to next.
TEST_F(Replug, ALinkLeftBehindIsNotFollowedToAnotherDevice) {
    const std::string link = dir_ + "/ttyUSB0", name = dir_ + "/pts";
    vexa_test::Peer mine = vexa_test::Peer::make_pty();
    ASSERT_EQ(symlink(mine.slave_path().c_str(), name.c_str()), 0);
    ASSERT_EQ(symlink(name.c_str(), link.c_str()), 0);
    testing::internal::CaptureStderr();
    host::Config config;
    config.com[0] = {PortSpec::Kind::Device, link};
    config.com[1] = {PortSpec::Kind::None, {}};
    host::bios_init(config);
    host::bios_set_wait_limits(100, 2000);
    ASSERT_EQ(host::bios_port_problem(0), "");

    answer_the_loss_alert();
    mine.close();  // killed: the link stays, its name is free
    ASSERT_EQ(unlink(name.c_str()), 0);
    ASSERT_TRUE(serve_until([] { return !host::bios_port_problem(0).empty(); }));

    // Another program gets a pseudo-terminal under the dead device's name.
    vexa_test::Peer other = vexa_test::Peer::make_pty();
    ASSERT_EQ(symlink(other.slave_path().c_str(), name.c_str()), 0);
    ASSERT_TRUE(other.write_all(vexa_test::bytes_of("foreign\n")));
    // The watch has the new name's event queued already: the first round
    // looks, the others would drain what it opened.
    for (int i = 0; i < 20; ++i) round(20);
    EXPECT_EQ(received_, "");
    EXPECT_NE(host::bios_port_problem(0), "") << "still away";

    // The device comes back with a link of its own.
    vexa_test::Peer again = vexa_test::Peer::make_pty();
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink(again.slave_path().c_str(), link.c_str()), 0);
    ASSERT_TRUE(again.write_all(vexa_test::bytes_of("mine\n")));
    EXPECT_TRUE(serve_until([&] { return received_.find('\n') != std::string::npos; }));
    EXPECT_EQ(received_, "mine\n");
    testing::internal::GetCapturedStderr();
}

// The command line's modem lines go on at every opening of the device: at
// start and each time it is back. The calls are those --dtr1 off and
// --rts1 on name (answered by a stand-in driver that keeps the lines), and
// the log has each between the opening and the loss.
TEST_F(Replug, TheModemLinesAreSetAgainWhenTheDeviceIsBack) {
    SocatDevice device(dir_ + "/ttyUSB0");
    ASSERT_TRUE(device.plug_in()) << "socat is needed (scripts/deps.sh installs it)";
    testing::internal::CaptureStderr();
    host::bios_record_line_calls(host::LineDriver::Keeps);
    host::Config config;
    config.com[0] = {PortSpec::Kind::Device, device.link(), 115200};
    config.com[0].dtr = 0;
    config.com[0].rts = 1;
    config.com[1] = {PortSpec::Kind::None, {}};
    config.log.file[0] = dir_ + "/line.log";
    std::string why;
    ASSERT_TRUE(host::bios::line_log_start(config.log, why)) << why;
    host::bios_init(config);
    host::bios_set_wait_limits(100, 2000);
    answer_the_loss_alert();
    device.pull_out();
    ASSERT_TRUE(serve_until([] { return !host::bios_port_problem(0).empty(); }));
    ASSERT_TRUE(device.plug_in());
    ASSERT_TRUE(serve_until([] { return host::bios_port_problem(0).empty(); })) << "back";
    host::bios_shutdown();
    host::bios::line_log_stop();
    testing::internal::GetCapturedStderr();

    using Call = std::pair<unsigned long, int>;  // the request and its bits; read-backs left out
    std::vector<Call> calls;
    for (const host::LineCall& c : host::bios_line_calls())
        if (c.request != TIOCMGET) calls.emplace_back(c.request, c.bits);
    const Call dtr_off{TIOCMBIC, TIOCM_DTR}, rts_on{TIOCMBIS, TIOCM_RTS};
    EXPECT_EQ(calls, (std::vector<Call>{dtr_off, rts_on, dtr_off, rts_on}));
    std::vector<vexa_test::LogRecord> log;
    ASSERT_TRUE(vexa_test::read_log(vexa_test::read_file(dir_ + "/line.log"), log, why)) << why;
    std::string kinds;
    for (const vexa_test::LogRecord& r : log) kinds += r.kind + " ";
    EXPECT_EQ(kinds, "OPEN DTR RTS LOST BACK DTR RTS ");
    host::bios_record_line_calls(host::LineDriver::Device);
}

// The path comes back the way udev makes its links: a new link made under
// a temporary name beside the path, then renamed over it. The watch sees
// the temporary link first (no device at the path yet) and then only the
// rename, which must bring the port back.
TEST_F(Replug, ALinkRenamedIntoPlaceIsOpened) {
    const std::string link = dir_ + "/ttyUSB0", temp = dir_ + "/.ttyUSB0.tmp";
    vexa_test::Peer first = vexa_test::Peer::make_pty();
    ASSERT_EQ(symlink(first.slave_path().c_str(), link.c_str()), 0);
    testing::internal::CaptureStderr();
    host::Config config;
    config.com[0] = {PortSpec::Kind::Device, link};
    config.com[1] = {PortSpec::Kind::None, {}};
    host::bios_init(config);
    host::bios_set_wait_limits(100, 2000);
    ASSERT_EQ(host::bios_port_problem(0), "");

    answer_the_loss_alert();
    first.close();  // pulled out; udev takes its link away
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_TRUE(serve_until([] { return !host::bios_port_problem(0).empty(); }));

    vexa_test::Peer second = vexa_test::Peer::make_pty();  // plugged in again
    const uint64_t opens = host::bios_port_counters(0).opens;
    ASSERT_EQ(symlink(second.slave_path().c_str(), temp.c_str()), 0);
    ASSERT_TRUE(serve_until([&] { return host::bios_port_counters(0).opens > opens; }))
        << "the temporary link is a change worth an attempt";
    EXPECT_NE(host::bios_port_problem(0), "") << "nothing at the path yet";
    ASSERT_EQ(rename(temp.c_str(), link.c_str()), 0);
    EXPECT_TRUE(serve_until([] { return host::bios_port_problem(0).empty(); }, 10000))
        << host::bios_port_problem(0);
    ASSERT_TRUE(second.write_all(vexa_test::bytes_of("back\n")));
    EXPECT_TRUE(serve_until([&] { return received_.find('\n') != std::string::npos; }));
    EXPECT_EQ(received_, "back\n");
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("COM1: " + link + " back,"), std::string::npos) << told;
}

}  // namespace
