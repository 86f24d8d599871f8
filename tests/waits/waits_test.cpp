// The talk loop's timed event wait and the serial ports: new input on the
// port the accessory polls ends the wait at once with no event, input on a
// port it does not poll does not, and nothing received is lost around a
// wait that saw no input. Each wait here has a timer far longer than a
// correct run needs, so a wait that is not ended early shows as MU_TIMER
// (a failure), never as a hang.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "gem/aes.h"
#include "host/bios/ports.h"
#include "host/host.h"
#include "host/wait.h"
#include "pc/bios.h"
#include "tests/bios/peer.h"

namespace {

using vexa_test::bytes_of;
using vexa_test::Peer;

constexpr uint16_t kLongTimerMs = 10000;
constexpr uint16_t DATA_READY = 0x100;

void start_host() {
    static bool started = false;
    if (started) return;
    started = true;
    host::Config c;
    c.headless = true;
    c.com[0] = {host::PortSpec::Kind::Pty, {}};
    c.com[1] = {host::PortSpec::Kind::Loopback, {}};
    c.resource_dir = VEXA_BINARY_DIR;
    host::host_init(c);
    bios_serial_init(0, 0xE3);
}

// evnt_multi as the talk loop calls it: keys, messages and the timer.
int16_t timed_wait(uint16_t ms) {
    int16_t msg[8] = {};
    int16_t mx, my, mb, ks, key, clicks;
    return evnt_multi(MU_KEYBD | MU_MESAG | MU_TIMER, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg,
                      ms, 0, &mx, &my, &mb, &ks, &key, &clicks);
}

bool ready(uint16_t port) { return (bios_serial_status(port) & DATA_READY) != 0; }

// What the talk loop's receive step takes: every result while one waits.
std::vector<uint8_t> drain(uint16_t port) {
    std::vector<uint8_t> got;
    while (ready(port)) got.push_back(static_cast<uint8_t>(bios_serial_receive(port)));
    return got;
}

// Received bytes over talk-loop cycles (drain, then wait) until n have come
// or max_cycles waits have passed. Two waits in a row differ by a
// millisecond: a short wait just like the last one after a cycle that found
// nothing would hold until input comes, and these cycles count on the timer.
std::vector<uint8_t> receive_over_cycles(std::size_t n, int max_cycles, uint16_t wait_ms) {
    std::vector<uint8_t> got;
    for (int cycle = 0; cycle < max_cycles && got.size() < n; ++cycle) {
        const std::vector<uint8_t> part = drain(0);
        got.insert(got.end(), part.begin(), part.end());
        if (got.size() < n) timed_wait(static_cast<uint16_t>(wait_ms + cycle % 2));
    }
    return got;
}

class TimedWait : public ::testing::Test {
protected:
    void SetUp() override {
        start_host();
        peer_ = Peer::open_path(host::bios_pty_path(0));
        ASSERT_GE(peer_.fd(), 0);
        // Nothing left from an earlier test, and no port watched: two waits
        // without a status in between.
        receive_over_cycles(1u << 20, 3, 1);
        timed_wait(0);
        timed_wait(0);
    }
    void TearDown() override { peer_.close(); }
    Peer peer_;
};

TEST_F(TimedWait, NewInputOnThePolledPortEndsItWithNoEvent) {
    EXPECT_FALSE(ready(0));
    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the wait has begun
        peer_.write_all(bytes_of("x"));
    });
    const int16_t events = timed_wait(kLongTimerMs);
    writer.join();
    EXPECT_EQ(events, 0) << "the timer ran out: the input did not end the wait";
    EXPECT_EQ(receive_over_cycles(1, 3, kLongTimerMs), bytes_of("x"));
}

TEST_F(TimedWait, InputOnAPortNotPolledLeavesItToTheTimer) {
    ASSERT_TRUE(peer_.write_all(bytes_of("y")));
    // Nothing asked for the status before these waits: the talk loop is
    // not running, so the waiting byte must not end them (or they would
    // spin while it waits).
    for (int i = 0; i < 3; ++i) EXPECT_EQ(timed_wait(20), MU_TIMER) << "wait " << i;
    EXPECT_EQ(receive_over_cycles(1, 3, kLongTimerMs), bytes_of("y"));
}

TEST_F(TimedWait, InputAfterAWaitThatSawNoneIsNotLost) {
    EXPECT_FALSE(ready(0));
    EXPECT_EQ(timed_wait(5), MU_TIMER);
    // Arrives after that wait ended: the next cycles still take it, and the
    // wait between them does not sleep on it.
    ASSERT_TRUE(peer_.write_all(bytes_of("late")));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<uint8_t> got = drain(0);
    if (got.empty()) {
        EXPECT_EQ(timed_wait(kLongTimerMs), 0) << "slept with input waiting";
    }
    const std::vector<uint8_t> rest = receive_over_cycles(4 - got.size(), 3, kLongTimerMs);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, bytes_of("late"));
}

TEST_F(TimedWait, InputLeftByADrainAtItsLimitEndsItAtOnce) {
    std::vector<uint8_t> sent(host::kDrainLimit + 5000);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 13 + 1);
    bool written = false;
    std::thread writer([&] { written = peer_.write_all(sent); });
    // One drain to its limit (a receive waits, bounded, for each byte).
    std::vector<uint8_t> got;
    while (got.size() < std::size_t(host::kDrainLimit)) {
        const uint16_t r = bios_serial_receive(0);
        if (r >= 256) break;
        got.push_back(static_cast<uint8_t>(r));
    }
    ASSERT_EQ(got.size(), std::size_t(host::kDrainLimit));
    EXPECT_FALSE(ready(0)) << "this drain is over";
    // The rest is read already, waits in the device or is on its way: the
    // wait must not sleep on any of these.
    EXPECT_EQ(timed_wait(kLongTimerMs), 0);
    const std::vector<uint8_t> rest = receive_over_cycles(5000, 100, kLongTimerMs);
    got.insert(got.end(), rest.begin(), rest.end());
    writer.join();
    ASSERT_TRUE(written);
    EXPECT_EQ(got, sent);
}

// Another part of the host whose input ends the timed wait: a pipe.
class PipeSource final : public host::WaitSource {
public:
    PipeSource() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read_fd_ = fds[0];
            write_fd_ = fds[1];
        }
    }
    ~PipeSource() override {
        host::remove_wait_source(*this);
        ::close(read_fd_);
        ::close(write_fd_);
    }
    int descriptors(pollfd* fds, int max) override {
        if (max < 1) return 0;
        fds[0] = pollfd{read_fd_, POLLIN, 0};
        return 1;
    }
    host::Gave readable(const pollfd* fds, int count) override {
        ++readable_;
        char c;
        if (count == 1 && (fds[0].revents & POLLIN) && ::read(read_fd_, &c, 1) == 1) {
            held_ = true;
            return host::Gave::ProgramInput;
        }
        return host::Gave::Nothing;
    }
    bool holds_program_input() const override { return held_; }
    void program_waits() override { ++waits_; }

    int read_fd_ = -1, write_fd_ = -1;
    bool held_ = false;  // says it has input read already
    int readable_ = 0;
    int waits_ = 0;
};

TEST_F(TimedWait, ARegisteredSourceEndsItOnInputAndIsToldWhatCame) {
    struct Case {
        const char* what;
        bool byte_in_pipe;
        bool held;
        int16_t events;
        int readable;
    };
    const Case cases[] = {
        {"readable descriptor", true, false, 0, 1},
        {"input already read", false, true, 0, 0},
        {"nothing arrives", false, false, MU_TIMER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipeSource source;
        ASSERT_GE(source.write_fd_, 0);
        source.held_ = c.held;
        if (c.byte_in_pipe) {
            ASSERT_EQ(::write(source.write_fd_, "x", 1), 1);
        }
        host::add_wait_source(source);
        // Long enough that the wait surely begins (and polls) before its
        // time is up, even on a loaded machine.
        EXPECT_EQ(timed_wait(c.byte_in_pipe || c.held ? kLongTimerMs : 500), c.events);
        EXPECT_EQ(source.readable_, c.readable);
        EXPECT_EQ(source.waits_, 1) << "each event wait begins once";
    }
}

TEST_F(TimedWait, ARemovedSourceNoLongerEndsIt) {
    PipeSource source;
    ASSERT_EQ(::write(source.write_fd_, "x", 1), 1);
    host::add_wait_source(source);
    host::remove_wait_source(source);
    EXPECT_EQ(timed_wait(20), MU_TIMER);
    EXPECT_EQ(source.waits_, 0);
}

}  // namespace
