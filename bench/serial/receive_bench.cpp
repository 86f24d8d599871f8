// The receive path's throughput: bytes drained through port_status and
// port_receive (the program's port operations over the host BIOS) from a pseudo-terminal flood,
// with a new drain allowance before every drain as the talk loop's event waits give it, against a
// plain read loop with a 4 KiB buffer on the same master in the same run. Prints both rates and
// their ratio (the goal is 0.8 or more).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/bios/ports.h"
#include "host/host.h"
#include "pc/bios.h"
#include "serial/port.h"

namespace {

constexpr std::size_t kPerIteration = 1 << 20;

int master_fd = -1;  // the host's own master of COM1, found through /proc
int peer_fd = -1;    // the flooding side
std::atomic<bool> flooding{false};
std::thread flooder;

// The descriptor of ours that is the master of the pseudo-terminal whose
// slave is path.
int find_master(const std::string& path) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        unsigned int n = 0;
        if (e->d_name[0] != '.' && ioctl(fd, TIOCGPTN, &n) == 0 &&
            path == "/dev/pts/" + std::to_string(n)) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

void start_flood() {
    flooding = true;
    flooder = std::thread([] {
        std::vector<uint8_t> block(16384);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31);
        while (flooding) {
            pollfd p{peer_fd, POLLOUT, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            if (write(peer_fd, block.data(), block.size()) < 0 && errno != EAGAIN) break;
        }
    });
}

void stop_flood() {
    flooding = false;
    flooder.join();
    // Whatever is left belongs to no measurement.
    uint8_t buf[4096];
    for (int quiet = 0; quiet < 3;) {
        if (read(master_fd, buf, sizeof buf) > 0)
            quiet = 0;
        else {
            ++quiet;
            usleep(2000);
        }
    }
    host::bios_new_drain();
    while (bios_serial_status(0) & 0x100) bios_serial_receive(0);
}

void PlainRead(benchmark::State& state) {
    start_flood();
    uint8_t buf[4096];
    uint64_t sum = 0;
    for (auto _ : state) {
        std::size_t got = 0;
        while (got < kPerIteration) {
            ssize_t n = read(master_fd, buf, sizeof buf);
            if (n <= 0) continue;
            for (ssize_t i = 0; i < n; ++i) sum += buf[i];  // touch each byte, as a receiver must
            got += static_cast<std::size_t>(n);
        }
    }
    benchmark::DoNotOptimize(sum);
    stop_flood();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPerIteration));
}

void PortReceive(benchmark::State& state) {
    const uint64_t reads_before = host::bios_port_counters(0).reads;
    start_flood();
    uint64_t sum = 0;
    for (auto _ : state) {
        std::size_t got = 0;
        while (got < kPerIteration) {
            host::bios_new_drain();  // an event wait lies between two drains
            while (port_status(0) & 0x100) {
                sum += port_receive(0);
                ++got;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    const uint64_t reads = host::bios_port_counters(0).reads - reads_before;
    stop_flood();
    const auto bytes = static_cast<int64_t>(state.iterations() * kPerIteration);
    state.SetBytesProcessed(bytes);
    state.counters["bytes_per_read"] = reads ? double(bytes) / double(reads) : 0.0;
}

// Remembers each benchmark's rate for the ratio at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

// Three rounds, each side by turns, so that a disturbance of the machine
// (another process, the CPU's clock) falls on both alike; the best round of
// each side counts.
constexpr int kRounds = 3;

void register_rounds() {
    for (int i = 1; i <= kRounds; ++i) {
        benchmark::RegisterBenchmark(("PlainRead/" + std::to_string(i)).c_str(), PlainRead)
            ->UseRealTime()
            ->MinTime(1.0);
        benchmark::RegisterBenchmark(("PortReceive/" + std::to_string(i)).c_str(), PortReceive)
            ->UseRealTime()
            ->MinTime(1.0);
    }
}

int main(int argc, char** argv) {
    host::Config config;
    config.com[0] = {host::PortSpec::Kind::Pty, {}};
    config.com[1] = {host::PortSpec::Kind::None, {}};
    host::bios_init(config);
    bios_serial_init(0, 0xE3);
    const std::string path = host::bios_pty_path(0);
    master_fd = find_master(path);
    peer_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_fd < 0 || peer_fd < 0) {
        std::fprintf(stderr, "cannot set up the pseudo-terminal %s\n", path.c_str());
        return 1;
    }
    register_rounds();
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double plain = 0, port = 0;
    for (const auto& [name, rate] : reporter.rates) {
        if (name.rfind("PlainRead/", 0) == 0) plain = std::max(plain, rate);
        if (name.rfind("PortReceive/", 0) == 0) port = std::max(port, rate);
    }
    if (plain > 0 && port > 0)
        std::printf(
            "receive path: %.1f MB/s, plain read: %.1f MB/s (best of %d rounds each), "
            "ratio %.2f (goal 0.80)\n",
            port / 1e6, plain / 1e6, kRounds, port / plain);
    close(peer_fd);
    host::bios_shutdown();
    return 0;
}
