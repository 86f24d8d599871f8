// The reading thread of a tty, on a pipe: what it read comes out whole and
// in order however the program takes it, the end comes after the last byte,
// and once paused it reads nothing more.
#include "host/bios/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "host/bios/ports.h"

namespace {

using host::bios::ReadAhead;

struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            r = fds[0];
            w = fds[1];
        }
    }
    ~Pipe() {
        close_writer();
        if (r >= 0) ::close(r);
    }
    void close_writer() {
        if (w >= 0) ::close(w);
        w = -1;
    }
};

bool readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) == 1;
}

// Takes everything until the end (or 60 s without anything): the bytes, and
// the end's error in err.
std::vector<uint8_t> take_to_end(ReadAhead& ahead, int& err) {
    std::vector<uint8_t> got;
    uint8_t buf[1000];
    while (readable(ahead.fd(), 60000)) {
        const ssize_t n = ahead.take(buf, sizeof buf, err);
        if (n < 0) return got;
        got.insert(got.end(), buf, buf + n);
    }
    err = -1;
    return got;
}

std::vector<uint8_t> pattern(std::size_t n) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return v;
}

TEST(ReadAhead, MoreThanItHoldsComesOutWholeInOrderThenTheEnd) {
    Pipe pipe;
    ASSERT_GE(pipe.r, 0);
    ReadAhead ahead;
    ASSERT_TRUE(ahead.start(pipe.r));
    // Several times what the thread keeps: it must stop at full and go on
    // as room is made, its buffer wrapping round.
    const std::vector<uint8_t> sent = pattern(5 * host::kDrainLimit + 123);
    // The first byte alone: every later read then starts off a chunk's edge
    // and one of them runs over the buffer's end.
    ASSERT_EQ(::write(pipe.w, sent.data(), 1), 1);
    for (int i = 0; i < 30000 && ahead.held() < 1; ++i) usleep(1000);
    ASSERT_EQ(ahead.held(), 1u);
    std::thread writer([&] {
        std::size_t off = 1;
        while (off < sent.size()) {
            pollfd p{pipe.w, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            const ssize_t n = ::write(pipe.w, sent.data() + off, sent.size() - off);
            if (n > 0) off += static_cast<std::size_t>(n);
        }
        pipe.close_writer();
    });
    int err = 99;
    const std::vector<uint8_t> got = take_to_end(ahead, err);
    writer.join();
    EXPECT_EQ(got, sent);
    EXPECT_EQ(err, 0) << "an end of file, after the last byte";
    EXPECT_EQ(ahead.held(), 0u);
}

TEST(ReadAhead, PausedItReadsNoMoreButWhatItReadIsStillTaken) {
    Pipe pipe;
    ReadAhead ahead;
    ASSERT_TRUE(ahead.start(pipe.r));
    ASSERT_EQ(::write(pipe.w, "abc", 3), 3);
    for (int i = 0; i < 30000 && ahead.held() < 3; ++i) usleep(1000);
    ASSERT_EQ(ahead.held(), 3u);
    ahead.pause();
    ASSERT_EQ(::write(pipe.w, "def", 3), 3);
    // Time enough for a thread that still reads to take them.
    for (int i = 0; i < 200 && ahead.held() == 3; ++i) usleep(1000);
    uint8_t buf[16];
    int err = 0;
    EXPECT_EQ(ahead.take(buf, sizeof buf, err), 3);
    EXPECT_EQ(std::string(buf, buf + 3), "abc");
    EXPECT_EQ(ahead.take(buf, sizeof buf, err), 0);
    EXPECT_FALSE(readable(ahead.fd(), 0)) << "nothing is shown as waiting";
    char rest[4] = {};
    EXPECT_EQ(::read(pipe.r, rest, 3), 3) << "the rest stayed in the device";
    EXPECT_STREQ(rest, "def");
}

TEST(ReadAhead, StoppedAndStartedAgainItReadsTheNewDevice) {
    Pipe first, second;
    ReadAhead ahead;
    ASSERT_TRUE(ahead.start(first.r));
    ahead.stop();
    EXPECT_FALSE(ahead.running());
    ASSERT_TRUE(ahead.start(second.r));
    ASSERT_EQ(::write(second.w, "xy", 2), 2);
    second.close_writer();
    int err = 99;
    const std::vector<uint8_t> got = take_to_end(ahead, err);
    EXPECT_EQ(std::string(got.begin(), got.end()), "xy");
    EXPECT_EQ(err, 0);
}

}  // namespace
