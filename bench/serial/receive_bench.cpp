// CPU cost of the receive path per byte: the bytes already waiting on the
// line (a pseudo-terminal's master) drained through port_status and
// port_receive (one of each per byte, a new drain allowance first, as an
// event wait gives it; the port's own reads of the line included), against
// a plain read loop with a 4 KiB buffer on the master of a pseudo-terminal
// of its own, the same bytes, in the same run. Both stop where nothing more
// waits (one look that finds it empty).
//
// A round fills the line with one chunk, waits (untimed) until the whole
// chunk waits, and times one drain by the thread's CPU clock; plain and port
// rounds alternate. Every drained chunk is compared with what was written.
// Prints the sample count, the median CPU ns per byte of each with its
// quartiles and range, and their ratio, round by round; exits non-zero when a chunk does not arrive
// whole in time or a drain does not return exactly the bytes written.
//
// Usage: bench_serial_receive [--quick]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/stats.h"
#include "host/bios/ports.h"
#include "host/host.h"
#include "pc/bios.h"
#include "serial/port.h"

namespace {

// What a pseudo-terminal holds readable at once (its line discipline's
// buffer is 4 KiB), so the whole chunk waits before the clock starts.
constexpr std::size_t kChunk = 4000;

int peer_fd = -1;       // the writing side of COM1
int plain_master = -1;  // the plain loop's own pseudo-terminal
int plain_slave = -1;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench_serial_receive: FAILED: %s\n", what);
    std::exit(1);
}

// Writes the chunk into fd and waits until all of it waits at the other end.
template <typename Waiting>
void fill(int fd, const std::vector<uint8_t>& chunk, Waiting waiting) {
    std::size_t done = 0;
    for (int tries = 0; done < chunk.size(); ++tries) {
        if (tries > 10000) fail("the pseudo-terminal does not take the chunk");
        const ssize_t n = write(fd, chunk.data() + done, chunk.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1);
        }
    }
    for (int tries = 0;; ++tries) {
        if (waiting() >= kChunk) return;
        if (tries > 10000) fail("a chunk did not arrive whole within 10 s");
        usleep(1000);
    }
}

std::size_t drain_plain(uint8_t* out) {
    std::size_t got = 0;
    for (;;) {
        const ssize_t n =
            read(plain_master, out + got, std::min<std::size_t>(4096, kChunk + 1 - got));
        if (n <= 0) break;  // empty (EAGAIN): done
        got += static_cast<std::size_t>(n);
        if (got > kChunk) break;
    }
    return got;
}

std::size_t drain_port(uint8_t* out) {
    std::size_t got = 0;
    host::bios_new_drain();  // an event wait lies before every drain
    while (port_status(0) & 0x100) {
        const uint16_t r = port_receive(0);
        if (r >= 256 || got > kChunk) return kChunk + 1;  // no line errors on a pseudo-terminal
        out[got++] = static_cast<uint8_t>(r);
    }
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else {
            std::fprintf(stderr, "usage: bench_serial_receive [--quick]\n");
            return 2;
        }
    }
    const int rounds = quick ? 40 : 1000;

    host::Config config;
    config.com[0] = {host::PortSpec::Kind::Pty, {}};
    config.com[1] = {host::PortSpec::Kind::None, {}};
    host::bios_init(config);
    bios_serial_init(0, 0xE3);
    const std::string path = host::bios_pty_path(0);
    peer_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (peer_fd < 0) fail("cannot set up the pseudo-terminal");
    termios raw{};
    if (openpty(&plain_master, &plain_slave, nullptr, nullptr, nullptr) != 0)
        fail("cannot make the plain loop's pseudo-terminal");
    tcgetattr(plain_slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(plain_slave, TCSANOW, &raw);
    fcntl(plain_master, F_SETFL, fcntl(plain_master, F_GETFL) | O_NONBLOCK);
    const auto plain_waiting = [] {
        int ready = 0;
        return ioctl(plain_master, FIONREAD, &ready) == 0 ? static_cast<std::size_t>(ready) : 0;
    };
    const auto port_waiting = [] { return host::bios_device_waiting(0); };

    // What reading the clock itself costs, taken off every sample.
    std::vector<double> empty;
    for (int i = 0; i < 1000; ++i) {
        const double t0 = bench::thread_cpu_ns();
        empty.push_back(bench::thread_cpu_ns() - t0);
    }
    const double clock_cost = bench::spread(empty).median;

    std::vector<uint8_t> chunk(kChunk), out(kChunk + 1);
    std::vector<double> plain, port, ratio;
    for (int r = 0; r < rounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool port_side = (side == 0) == (r % 2 == 0);
            for (std::size_t i = 0; i < kChunk; ++i)
                chunk[i] = static_cast<uint8_t>(i * 31 + static_cast<std::size_t>(r) * 7);
            if (port_side)
                fill(peer_fd, chunk, port_waiting);
            else
                fill(plain_slave, chunk, plain_waiting);
            const double t0 = bench::thread_cpu_ns();
            const std::size_t got = port_side ? drain_port(out.data()) : drain_plain(out.data());
            const double ns = bench::thread_cpu_ns() - t0 - clock_cost;
            if (got != kChunk || std::memcmp(out.data(), chunk.data(), kChunk) != 0)
                fail(port_side ? "the receive path did not return the bytes written"
                               : "the plain read did not return the bytes written");
            (port_side ? port : plain).push_back(ns / static_cast<double>(kChunk));
        }
        ratio.push_back(port.back() / plain.back());
    }
    std::printf(
        "%zu samples each of %zu waiting bytes (byte-exact); ns of CPU per byte, median "
        "(quartiles, range):\n",
        plain.size(), kChunk);
    bench::print_spread("  plain 4 KiB read loop", plain, "%.2f");
    bench::print_spread("  port_status/receive", port, "%.2f");
    bench::print_spread("the receive path over the plain read, round by round:", ratio, "%.2f");
    close(peer_fd);
    close(plain_master);
    close(plain_slave);
    host::bios_shutdown();
    return 0;
}
