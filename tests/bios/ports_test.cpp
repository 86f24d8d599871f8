// The host's serial ports through the four BIOS services, against
// pseudo-terminal peers: what the line settings become, bytes in both
// directions, the bounded drain and waits, peers and devices that come and go.
#include "host/bios/ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/bios/line_settings.h"
#include "host/display/display.h"
#include "host/host.h"
#include "host/trace.h"
#include "pc/bios.h"
#include "tests/bios/peer.h"
#include "tests/bios/peer_rate.h"

namespace {

using host::PortSpec;
using vexa_test::bytes_of;
using vexa_test::Peer;

constexpr int kTestReceiveMs = 100;
constexpr int kTestSendMs = 200;

void start_ports(PortSpec com1, PortSpec com2) {
    host::Config config;
    config.com[0] = std::move(com1);
    config.com[1] = std::move(com2);
    host::bios_init(config);
    host::bios_set_wait_limits(kTestReceiveMs, kTestSendMs);
    host::bios_new_drain();
}

bool data_ready(uint16_t port) { return (bios_serial_status(port) & 0x100) != 0; }

// Polls the status until a byte waits, sleeping a little between polls (a
// minute and more in all: the byte comes, however loaded the machine).
bool wait_ready(uint16_t port, int tries = 60000) {
    for (int i = 0; i < tries; ++i) {
        if (data_ready(port)) return true;
        usleep(1000);
    }
    return false;
}

// Received results until n or the first result that is not a byte.
std::vector<uint8_t> receive_bytes(uint16_t port, std::size_t n) {
    std::vector<uint8_t> got;
    while (got.size() < n) {
        const uint16_t r = bios_serial_receive(port);
        if (r >= 256) break;
        got.push_back(static_cast<uint8_t>(r));
    }
    return got;
}

std::vector<uint8_t> pattern(std::size_t n, std::size_t from = 0) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((from + i) * 7 + 3);
    return v;
}

std::vector<uint8_t> every_byte_value(int rounds) {
    std::vector<uint8_t> v;
    for (int r = 0; r < rounds; ++r)
        for (int b = 0; b < 256; ++b) v.push_back(static_cast<uint8_t>(b));
    return v;
}

class PtyPort : public ::testing::Test {
protected:
    void SetUp() override {
        start_ports({PortSpec::Kind::Pty, {}}, {PortSpec::Kind::Loopback, {}});
        path_ = host::bios_pty_path(0);
        ASSERT_EQ(path_.rfind("/dev/pts/", 0), 0u) << path_;
        peer_ = Peer::open_path(path_);
        ASSERT_GE(peer_.fd(), 0) << std::strerror(errno);
    }
    void TearDown() override {
        peer_.close();
        host::bios_shutdown();
        host::bios_set_wait_limits(0, 0);
    }

    std::string path_;
    Peer peer_;
};

struct LineCase {
    uint8_t init;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;  // PARENB, PARENB | PARODD or 0
    bool two_stop;
};

const LineCase line_cases[] = {
    {0xE3, B9600, CS8, 0, false},               // the dialog's start values
    {0xFB, B9600, CS8, PARENB, false},          // even parity
    {0x0A, B110, CS7, PARENB | PARODD, false},  // 110 7O1
    {0x27, B150, CS8, 0, true},                 // 150 8N2
    {0x5E, B300, CS7, PARENB, true},            // 300 7E2
    {0x63, B600, CS8, 0, false},
    {0x9A, B1200, CS7, PARENB, false},  // 1200 7E1
    {0xA3, B2400, CS8, 0, false},
    {0xCF, B4800, CS8, PARENB | PARODD, true},  // 4800 8O2
};

TEST_F(PtyPort, InitAppliesTheLineAtOnceWithoutDiscardingInput) {
    // Bytes that wait in the kernel while the settings change must survive.
    ASSERT_TRUE(peer_.write_all(bytes_of("kept")));
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(testing::Message() << "init 0x" << std::hex << int(c.init));
        const uint16_t r = bios_serial_init(0, c.init);
        EXPECT_EQ(r & 0x8000, 0) << "initialised";

        // What the program asked for, as applied.
        const auto applied = host::bios_applied_termios(0);
        ASSERT_TRUE(applied.has_value());
        EXPECT_EQ(cfgetospeed(&*applied), c.speed);
        EXPECT_EQ(applied->c_cflag & CSIZE, c.size);
        EXPECT_EQ(applied->c_cflag & (PARENB | PARODD), c.parity);
        EXPECT_EQ((applied->c_cflag & CSTOPB) != 0, c.two_stop);

        // What the peer's side shows (as stty -a -F would): the speed, the
        // stop bits and raw mode are kept by a pseudo-terminal.
        termios seen{};
        ASSERT_EQ(tcgetattr(peer_.fd(), &seen), 0);
        EXPECT_EQ(cfgetospeed(&seen), c.speed);
        EXPECT_EQ(cfgetispeed(&seen), c.speed);
        EXPECT_EQ((seen.c_cflag & CSTOPB) != 0, c.two_stop);
        EXPECT_EQ(seen.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(seen.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP | PARMRK), 0u);
        EXPECT_EQ(seen.c_oflag & OPOST, 0u);
        EXPECT_EQ(seen.c_cflag & CRTSCTS, 0u);
        EXPECT_NE(seen.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(seen.c_cc[VMIN], 1);
    }
    EXPECT_EQ(receive_bytes(0, 4), bytes_of("kept"));
}

// A rate from the command line, standard or not, is what the line runs at
// whatever the dialog's speed; the rest of the line still comes from the
// dialog. A Linux pseudo-terminal keeps any rate it is given, so the peer's
// side reads back exactly what was put on.
TEST(FixedRate, ThePeerReadsBackTheRateAndTheDialogKeepsTheRest) {
    const int rates[] = {50,     9600,  115200, 230400, 1000000, 4000000,  // with termios constants
                         250000, 74880, 31250,  1234567};                  // without
    for (int rate : rates) {
        SCOPED_TRACE(rate);
        testing::internal::CaptureStderr();
        host::Config config;
        config.com[0] = {PortSpec::Kind::Pty, {}, rate};
        config.com[1] = {PortSpec::Kind::None, {}};
        host::bios_init(config);
        Peer peer = Peer::open_path(host::bios_pty_path(0));
        ASSERT_GE(peer.fd(), 0);
        EXPECT_EQ(bios_serial_init(0, 0x27) & 0x8000, 0);  // 150 baud 8N2 in the dialog
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(vexa_test::peer_rate(peer.fd()), rate);
        EXPECT_EQ(host::bios_port_rate(0), rate);
        termios seen{};
        ASSERT_EQ(tcgetattr(peer.fd(), &seen), 0);
        EXPECT_NE(seen.c_cflag & CSTOPB, 0u) << "two stop bits, from the dialog";
        // At start and at the initialisation, the line as it runs.
        const std::string line = "COM1: " + host::bios_pty_path(0) + " " + std::to_string(rate);
        EXPECT_NE(told.find(line + " 8N1\n"), std::string::npos) << told;
        EXPECT_NE(told.find(line + " 8N2\n"), std::string::npos) << told;
        EXPECT_EQ(told.find("does not take"), std::string::npos) << told;
        // What stty shows: a rate with a constant is set through it.
        const speed_t constant = host::bios::standard_speed(rate);
        if (constant != B0) {
            EXPECT_EQ(cfgetospeed(&seen), constant);
        }
        host::bios_shutdown();
    }
}

TEST(FixedRate, WithoutOneTheDialogsSpeedHolds) {
    testing::internal::CaptureStderr();
    start_ports({PortSpec::Kind::Pty, {}}, {PortSpec::Kind::None, {}});
    Peer peer = Peer::open_path(host::bios_pty_path(0));
    ASSERT_GE(peer.fd(), 0);
    bios_serial_init(0, 0xA3);  // 2400 8N1
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vexa_test::peer_rate(peer.fd()), 2400);
    EXPECT_NE(told.find("COM1: " + host::bios_pty_path(0) + " 2400 8N1\n"), std::string::npos)
        << told;
    host::bios_shutdown();
}

TEST(FlowControl, EachChoiceSetsItsFlagsAndNoOther) {
    struct Case {
        host::Flow flow;
        tcflag_t cflag;  // of CRTSCTS
        tcflag_t iflag;  // of IXON | IXOFF
        const char* told;
    };
    const Case cases[] = {
        {host::Flow::None, 0, 0, " 9600 8N1\n"},
        {host::Flow::RtsCts, CRTSCTS, 0, " 9600 8N1 rtscts\n"},
        {host::Flow::XonXoff, 0, IXON | IXOFF, " 9600 8N1 xonxoff\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        Peer line = Peer::make_pty();
        ASSERT_GE(line.fd(), 0);
        testing::internal::CaptureStderr();
        host::Config config;
        config.com[0] = {PortSpec::Kind::Device, line.slave_path(), 0, c.flow};
        config.com[1] = {PortSpec::Kind::None, {}};
        host::bios_init(config);
        EXPECT_EQ(bios_serial_init(0, 0xE3) & 0x8000, 0);
        const std::string told = testing::internal::GetCapturedStderr();
        termios seen{};
        ASSERT_EQ(tcgetattr(line.fd(), &seen), 0);
        EXPECT_EQ(seen.c_cflag & CRTSCTS, c.cflag);
        EXPECT_EQ(seen.c_iflag & (IXON | IXOFF), c.iflag);
        if (c.iflag) {
            EXPECT_EQ(seen.c_cc[VSTOP], 0x13);
            EXPECT_EQ(seen.c_cc[VSTART], 0x11);
        }
        EXPECT_NE(told.find("COM1: " + line.slave_path() + c.told), std::string::npos) << told;
        host::bios_shutdown();
    }
}

// With XON/XOFF the line discipline takes Ctrl-S and Ctrl-Q from the far
// end as stop and go for what the host sends: they are not received, and
// after the go what is sent flows again.
TEST(FlowControl, XonXoffTakesStopAndGoOutOfTheInput) {
    Peer line = Peer::make_pty();
    ASSERT_GE(line.fd(), 0);
    testing::internal::CaptureStderr();
    host::Config config;
    config.com[0] = {PortSpec::Kind::Device, line.slave_path(), 0, host::Flow::XonXoff};
    config.com[1] = {PortSpec::Kind::None, {}};
    host::bios_init(config);
    host::bios_set_wait_limits(kTestReceiveMs, kTestSendMs);
    bios_serial_init(0, 0xE3);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(line.write_all({'y', 0x13, 0x11, 'z'}));
    EXPECT_EQ(receive_bytes(0, 2), bytes_of("yz"));
    EXPECT_EQ(bios_serial_send(0, 'a') & 0x8000, 0);
    EXPECT_EQ(line.read_exactly(1), bytes_of("a"));
    host::bios_shutdown();
    host::bios_set_wait_limits(0, 0);
}

TEST_F(PtyPort, StatusShowsExactlyWhenAByteWaits) {
    EXPECT_FALSE(data_ready(0));
    ASSERT_TRUE(peer_.write_all(bytes_of("A")));
    ASSERT_TRUE(wait_ready(0));
    EXPECT_TRUE(data_ready(0)) << "still waiting until it is received";
    EXPECT_EQ(bios_serial_receive(0), 'A');
    EXPECT_FALSE(data_ready(0));
}

// COM1's bytes wait where a drain takes them without a call: a number that
// names no port neither sees them nor takes one.
TEST_F(PtyPort, OtherPortNumbersNeitherSeeNorTakeItsBytes) {
    ASSERT_TRUE(peer_.write_all(bytes_of("AB")));
    ASSERT_TRUE(wait_ready(0));
    for (uint16_t port : {2, 3, 0xFFFF}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(bios_serial_status(port) & 0x100, 0);
        EXPECT_GE(bios_serial_receive(port), 256);
    }
    EXPECT_TRUE(data_ready(0));
    EXPECT_EQ(receive_bytes(0, 2), bytes_of("AB"));
}

TEST_F(PtyPort, PeerBytesArriveInOrderAndUnchanged) {
    const auto sent = every_byte_value(4);  // CR, LF, NUL, 0xFF and the rest
    ASSERT_TRUE(peer_.write_all(sent));
    EXPECT_EQ(receive_bytes(0, sent.size()), sent);
}

TEST_F(PtyPort, ABurstCostsOneReadPerChunkNotPerByte) {
    const auto sent = pattern(3000);
    ASSERT_TRUE(peer_.write_all(sent));
    ASSERT_TRUE(wait_ready(0));
    const auto before = host::bios_port_counters(0);
    // The rest may still be on its way: receive waits for it without reading
    // in a loop, so a read per byte is the only way to come near 3000.
    EXPECT_EQ(receive_bytes(0, sent.size()), sent);
    const auto after = host::bios_port_counters(0);
    EXPECT_LT(after.reads - before.reads, 300u) << "reads for 3000 bytes";
}

// A read that found the device holding little: the status that then finds
// its bytes all taken answers without reading again, so a drain ends there
// and the wait reads what came meanwhile. The status after it reads: one
// polled in a loop still sees a byte that comes later.
TEST_F(PtyPort, TheStatusAfterASmallReadDoesNotReadAgainAtOnce) {
    ASSERT_TRUE(peer_.write_all(bytes_of("AB")));
    ASSERT_TRUE(wait_ready(0));
    EXPECT_EQ(receive_bytes(0, 2), bytes_of("AB"));
    const auto before = host::bios_port_counters(0);
    EXPECT_FALSE(data_ready(0));
    EXPECT_EQ(host::bios_port_counters(0).reads, before.reads);
    ASSERT_TRUE(peer_.write_all(bytes_of("C")));
    ASSERT_TRUE(wait_ready(0));
    EXPECT_EQ(bios_serial_receive(0), 'C');
}

TEST_F(PtyPort, SentBytesReachThePeerUnchanged) {
    const auto sent = every_byte_value(2);
    for (uint8_t b : sent) {
        const uint16_t r = bios_serial_send(0, b);
        ASSERT_EQ(r & 0x8000, 0) << "byte " << int(b);
        ASSERT_EQ(r & 0xFF, b);
    }
    EXPECT_EQ(peer_.read_exactly(sent.size()), sent);
}

// At the end the peer may not have read the last bytes yet; closing the
// master would make the kernel drop them. A peer reading slowly gets them
// all; one that reads nothing is told about on standard error.
TEST_F(PtyPort, TheLastBytesSentWaitForAPeerThatReadsThemLate) {
    const auto sent = pattern(300);
    for (uint8_t b : sent) ASSERT_EQ(bios_serial_send(0, b) & 0x8000, 0);
    std::vector<uint8_t> got;
    std::thread reader([&] {
        // A byte at a time, pausing between: the slow reader.
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const auto one = peer_.read_exactly(1, 10000);
            if (one.empty()) return;
            got.push_back(one[0]);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    testing::internal::CaptureStderr();
    host::bios_shutdown();
    const std::string told = testing::internal::GetCapturedStderr();
    reader.join();
    EXPECT_EQ(got, sent);
    EXPECT_EQ(told, "");
}

TEST_F(PtyPort, BytesThePeerNeverReadsAreToldAtTheEnd) {
    for (uint8_t b : bytes_of("unread")) ASSERT_EQ(bios_serial_send(0, b) & 0x8000, 0);
    testing::internal::CaptureStderr();
    host::bios_shutdown();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, "COM1: 6 bytes sent were not read on " + path_ + "\n");
}

TEST_F(PtyPort, ReceiveWithNothingWaitingTimesOut) {
    const auto before = host::bios_port_counters(0);
    const uint16_t r = bios_serial_receive(0);
    EXPECT_GE(r, 256);
    EXPECT_EQ(r >> 8, LS_TIMEOUT);
    EXPECT_GT(host::bios_port_counters(0).waits, before.waits) << "it waited for a byte";
    // A byte that comes later is received normally.
    ASSERT_TRUE(peer_.write_all(bytes_of("z")));
    EXPECT_EQ(bios_serial_receive(0), 'z');
}

TEST_F(PtyPort, ADrainEndsAtTheLimitUntilTheNextEventWait) {
    const std::size_t extra = 3000;
    const auto sent = pattern(host::kDrainLimit + extra);
    bool written = false;
    std::thread writer([&] { written = peer_.write_all(sent); });
    host::bios_new_drain();
    std::vector<uint8_t> got = receive_bytes(0, host::kDrainLimit);
    writer.join();
    ASSERT_TRUE(written);
    ASSERT_EQ(got.size(), std::size_t(host::kDrainLimit));
    // The rest waits, but this drain is over.
    EXPECT_FALSE(data_ready(0));
    // A receive is still served (the echo check reads after its polls).
    const uint16_t next = bios_serial_receive(0);
    ASSERT_LT(next, 256);
    got.push_back(static_cast<uint8_t>(next));
    host::bios_new_drain();
    EXPECT_TRUE(wait_ready(0));
    const auto rest = receive_bytes(0, extra - 1);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, sent);
}

TEST_F(PtyPort, APeerThatClosesAndANewPeer) {
    ASSERT_TRUE(peer_.write_all(bytes_of("abc")));
    EXPECT_EQ(receive_bytes(0, 3), bytes_of("abc"));
    peer_.close();

    // Nobody there: a receive times out without spinning on a hang-up.
    const auto before = host::bios_port_counters(0);
    EXPECT_GE(bios_serial_receive(0), 256);
    const auto after = host::bios_port_counters(0);
    const uint64_t calls = (after.reads - before.reads) + (after.waits - before.waits);
    EXPECT_LT(calls, 200u) << "system calls in one receive time-out";
    EXPECT_FALSE(data_ready(0));
    // What is sent meanwhile waits for the next peer.
    EXPECT_EQ(bios_serial_send(0, 'q') & 0x8000, 0);

    Peer next = Peer::open_path(path_);
    ASSERT_GE(next.fd(), 0);
    ASSERT_TRUE(next.write_all(bytes_of("xyz")));
    EXPECT_EQ(receive_bytes(0, 3), bytes_of("xyz"));
    EXPECT_EQ(bios_serial_send(0, 'o') & 0x8000, 0);
    EXPECT_EQ(bios_serial_send(0, 'k') & 0x8000, 0);
    EXPECT_EQ(next.read_exactly(3), bytes_of("qok"));
}

TEST_F(PtyPort, EveryServiceIsRecorded) {
    host::trace_start();
    host::trace_clear();
    bios_serial_init(0, 0xE3);
    const uint16_t status = bios_serial_status(0);
    const uint16_t receive = bios_serial_receive(0);
    const uint16_t send = bios_serial_send(0, 'S');
    const std::vector<std::string> lines = host::trace_lines();
    host::trace_stop();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("bios_serial_init 0 227 ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "bios_serial_status 0 " + std::to_string(status));
    EXPECT_EQ(lines[2], "bios_serial_receive 0 " + std::to_string(receive));
    EXPECT_EQ(lines[3], "bios_serial_send 0 83 " + std::to_string(send));
    EXPECT_EQ(receive, 0x8000);
}

TEST(LoopbackPort, ReturnsEveryByteSentAndEndsItsDrain) {
    start_ports({PortSpec::Kind::None, {}}, {PortSpec::Kind::Loopback, {}});
    EXPECT_EQ(bios_serial_init(1, 0xE3) & 0x8000, 0);
    EXPECT_FALSE(data_ready(1));
    EXPECT_EQ(bios_serial_receive(1), 0x8000) << "empty: times out";
    const auto sent = every_byte_value(1);
    for (uint8_t b : sent) EXPECT_EQ(bios_serial_send(1, b) & 0x8000, 0);
    EXPECT_TRUE(data_ready(1));
    EXPECT_EQ(receive_bytes(1, sent.size()), sent);
    EXPECT_FALSE(data_ready(1));

    // A peer that never stops: the drain ends at the limit.
    for (int i = 0; i < host::kDrainLimit + 10; ++i) bios_serial_send(1, 'x');
    host::bios_new_drain();
    int drained = 0;
    while (data_ready(1) && drained <= host::kDrainLimit) {
        bios_serial_receive(1);
        ++drained;
    }
    EXPECT_EQ(drained, host::kDrainLimit);
    host::bios_new_drain();
    EXPECT_TRUE(data_ready(1));
    host::bios_shutdown();
}

TEST(AbsentPort, EveryServiceReportsAnError) {
    testing::internal::CaptureStderr();
    start_ports({PortSpec::Kind::None, {}}, {PortSpec::Kind::None, {}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "chosen, so not complained about";
    for (uint16_t port : {0, 1, 2, 7}) {
        SCOPED_TRACE(port);
        EXPECT_NE(bios_serial_init(port, 0xE3) & 0x8000, 0);
        EXPECT_NE(bios_serial_send(port, 'a') & 0x8000, 0);
        EXPECT_GE(bios_serial_receive(port), 256);
        EXPECT_EQ(bios_serial_status(port) & 0x100, 0);
    }
    host::bios_shutdown();
}

// Once the ports are shut down (a new start-up begins with that too), every
// service times out as for a port that is not there, and none reaches the
// ports that were.
TEST(ShutDownPorts, EveryServiceTimesOut) {
    start_ports({PortSpec::Kind::Pty, {}}, {PortSpec::Kind::Loopback, {}});
    host::bios_shutdown();
    for (uint16_t port : {0, 1}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(bios_serial_init(port, 0xE3), LS_TIMEOUT << 8);
        EXPECT_EQ(bios_serial_send(port, 'a'), LS_TIMEOUT << 8 | 'a');
        EXPECT_EQ(bios_serial_receive(port), LS_TIMEOUT << 8);
        EXPECT_EQ(bios_serial_status(port), LS_TIMEOUT << 8);
    }
}

// A real tty device is stood in for by the slave of a test's own
// pseudo-terminal: it is opened by path and claimed, and it marks errors.
class DevicePort : public ::testing::Test {
protected:
    void TearDown() override {
        host::bios_shutdown();
        host::bios_set_wait_limits(0, 0);
    }
};

TEST_F(DevicePort, IsClaimedAndMarksErrors) {
    Peer line = Peer::make_pty();
    ASSERT_GE(line.fd(), 0);
    const std::string path = line.slave_path();
    testing::internal::CaptureStderr();
    start_ports({PortSpec::Kind::Device, path}, {PortSpec::Kind::Device, path});
    const std::string err = testing::internal::GetCapturedStderr();

    // COM2 found it claimed by COM1 and says who holds it.
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ(host::bios_port_problem(0), "");
    const std::string problem = host::bios_port_problem(1);
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_NE(problem.find("in use"), std::string::npos) << problem;
    EXPECT_NE(problem.find("process " + pid), std::string::npos) << problem;
    EXPECT_NE(err.find("vexa: " + problem), std::string::npos) << err;
    EXPECT_NE(bios_serial_send(1, 'a') & 0x8000, 0);
    EXPECT_GE(bios_serial_receive(1), 256);

    // Nobody else gets it either: TIOCEXCL stops a plain open, flock the
    // programs that honour it (root passes TIOCEXCL).
    const int other = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (other >= 0) {
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
        close(other);
    } else {
        EXPECT_EQ(errno, EBUSY);
    }

    // The device marks line errors: a real 0xFF arrives doubled and is
    // received once.
    EXPECT_EQ(bios_serial_init(0, 0xE3) & 0x8000, 0);
    termios seen{};
    ASSERT_EQ(tcgetattr(line.fd(), &seen), 0);
    EXPECT_EQ(seen.c_iflag & (INPCK | PARMRK), tcflag_t(INPCK | PARMRK));
    EXPECT_EQ(seen.c_lflag & (ICANON | ECHO), 0u);
    const std::vector<uint8_t> sent = {0x41, 0xFF, 0x00, 0xFF, 0xFF, 0x42};
    ASSERT_TRUE(line.write_all(sent));
    EXPECT_EQ(receive_bytes(0, sent.size()), sent);
    for (uint8_t b : sent) EXPECT_EQ(bios_serial_send(0, b) & 0x8000, 0);
    EXPECT_EQ(line.read_exactly(sent.size()), sent);
}

TEST_F(DevicePort, AMissingPathIsReportedAndThePortReportsErrors) {
    const std::string path = "/nonexistent-vexa-dir/ttyUSB9";
    testing::internal::CaptureStderr();
    start_ports({PortSpec::Kind::Device, path}, {PortSpec::Kind::Loopback, {}});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("COM1: cannot open " + path + ": " + std::strerror(ENOENT)),
              std::string::npos)
        << err;
    EXPECT_NE(host::bios_port_problem(0).find(path), std::string::npos);
    EXPECT_EQ(bios_serial_status(0) & 0x8100, 0x8000) << "an error, nothing waiting";
    const auto before = host::bios_port_counters(0);
    EXPECT_EQ(bios_serial_receive(0) >> 8, LS_TIMEOUT);
    EXPECT_EQ(host::bios_port_counters(0).waits, before.waits) << "nothing to wait for";
    EXPECT_NE(bios_serial_send(0, 'a') & 0x8000, 0);
    // The other port is not affected.
    EXPECT_EQ(bios_serial_send(1, 'b') & 0x8000, 0);
    EXPECT_EQ(bios_serial_receive(1), 'b');
}

TEST_F(DevicePort, NotATerminalIsRefused) {
    testing::internal::CaptureStderr();
    start_ports({PortSpec::Kind::Device, "/dev/null"}, {PortSpec::Kind::None, {}});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/dev/null: not a serial device"), std::string::npos) << err;
    EXPECT_NE(bios_serial_send(0, 'a') & 0x8000, 0);
}

// Each kind of line in one line, as the window's title shows it.
TEST(PortState, SaysWhatEachLineIsAndHowItStands) {
    testing::internal::CaptureStderr();
    start_ports({PortSpec::Kind::Pty, {}}, {PortSpec::Kind::Loopback, {}});
    EXPECT_EQ(host::bios_port_state(0), "COM1 pseudo-terminal " + host::bios_pty_path(0));
    EXPECT_EQ(host::bios_port_state(1), "COM2 loopback");
    start_ports({PortSpec::Kind::Device, "/nonexistent-vexa-dir/ttyUSB9"},
                {PortSpec::Kind::None, {}});
    EXPECT_EQ(host::bios_port_state(0), "COM1 waiting for /nonexistent-vexa-dir/ttyUSB9");
    EXPECT_EQ(host::bios_port_state(1), "COM2 none");
    start_ports({PortSpec::Kind::Device, "/dev/null"}, {PortSpec::Kind::None, {}});
    EXPECT_EQ(host::bios_port_state(0), "COM1 /dev/null not a serial device \u2014 waiting");
    // "auto" with no adapter plugged in: an empty folder of adapters.
    char none[] = "/tmp/vexa-by-id-XXXXXX";
    ASSERT_NE(mkdtemp(none), nullptr);
    ::setenv("VEXA_TEST_BY_ID_DIR", none, 1);
    start_ports({PortSpec::Kind::Auto, {}}, {PortSpec::Kind::None, {}});
    EXPECT_EQ(host::bios_port_state(0), "COM1 waiting for a USB serial adapter");
    ::unsetenv("VEXA_TEST_BY_ID_DIR");
    rmdir(none);
    testing::internal::GetCapturedStderr();
    host::bios_shutdown();
}

// A Return for the alert a lost device brings up.
void answer_the_next_alert() {
    host::InputEvent e;
    e.kind = host::InputEvent::Kind::Key;
    e.key = 0x1C0D;
    host::events().push(e);
}

// A device that vanishes and comes back under the same name: the name is a
// symbolic link, first to one pseudo-terminal, then to another.
TEST_F(DevicePort, VanishesAndComesBack) {
    char dir[] = "/tmp/vexa-bios-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/ttyUSB0";
    Peer first = Peer::make_pty();
    ASSERT_EQ(symlink(first.slave_path().c_str(), link.c_str()), 0);
    start_ports({PortSpec::Kind::Device, link}, {PortSpec::Kind::None, {}});
    int changes = 0;  // as the window's title learns them
    host::bios_watch_lines([&] { ++changes; });
    ASSERT_EQ(host::bios_port_problem(0), "");
    EXPECT_EQ(bios_serial_init(0, 0xA3) & 0x8000, 0);  // 2400 8N1
    const std::string in_use = "COM1 " + link + " 2400 8N1";
    EXPECT_EQ(host::bios_port_state(0), in_use);
    EXPECT_GT(changes, 0) << "the new settings were not told";
    ASSERT_TRUE(first.write_all(bytes_of("1")));
    EXPECT_EQ(bios_serial_receive(0), '1');

    // The adapter is pulled out: the loss is told in an alert, which the
    // Return waiting answers.
    answer_the_next_alert();
    first.close();
    EXPECT_GE(bios_serial_receive(0), 256);
    EXPECT_TRUE(host::events().empty()) << "the loss was not told";
    EXPECT_EQ(host::bios_port_state(0), "COM1 " + link + " lost \u2014 waiting");
    changes = 0;
    EXPECT_FALSE(data_ready(0));
    EXPECT_NE(bios_serial_send(0, 'x') & 0x8000, 0);
    EXPECT_NE(host::bios_port_problem(0).find("gone"), std::string::npos)
        << host::bios_port_problem(0);

    Peer second = Peer::make_pty();  // and plugged in again
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink(second.slave_path().c_str(), link.c_str()), 0);
    bool back = false;
    for (int i = 0; i < 400 && !back; ++i) {  // reopened within a few intervals
        bios_serial_status(0);
        back = host::bios_port_problem(0).empty();
        if (!back) usleep(10000);
    }
    ASSERT_TRUE(back) << host::bios_port_problem(0);
    EXPECT_EQ(host::bios_port_state(0), in_use);
    EXPECT_GT(changes, 0) << "the return was not told";
    host::bios_watch_lines(nullptr);
    termios seen{};
    ASSERT_EQ(tcgetattr(second.fd(), &seen), 0);
    EXPECT_EQ(cfgetospeed(&seen), B2400) << "the last settings are applied again";
    ASSERT_TRUE(second.write_all(bytes_of("2")));
    EXPECT_EQ(bios_serial_receive(0), '2');
    EXPECT_EQ(bios_serial_send(0, '3') & 0x8000, 0);
    EXPECT_EQ(second.read_exactly(1), bytes_of("3"));
    unlink(link.c_str());
    rmdir(dir);
}

}  // namespace
