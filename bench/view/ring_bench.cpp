// Cost of a received byte in the line ring: bytes per second through
// ring_put_char for printable text with line ends, against memcpy of the
// same bytes in the same run. Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dialogs/settings.h"
#include "view/ring.h"

namespace {

// 64 KiB of lines of 20..78 printable characters, each ended by CR.
const std::vector<unsigned char>& text() {
    static const std::vector<unsigned char> t = [] {
        std::vector<unsigned char> v;
        uint32_t seed = 12345;
        while (v.size() < 65536) {
            seed = seed * 1103515245u + 12345u;
            int len = 20 + static_cast<int>((seed >> 16) % 59);
            for (int i = 0; i < len && v.size() < 65535; ++i) {
                seed = seed * 1103515245u + 12345u;
                v.push_back(static_cast<unsigned char>(' ' + (seed >> 16) % 91));  // ' '..'z'
            }
            v.push_back(13);
        }
        return v;
    }();
    return t;
}

void start_ring() {
    link_options.newline_char = 13;
    ring_clear();
    screen_ring.oldest = 0;
    screen_ring.current = 0;
    screen_ring.end = 1;
    screen_ring.cursor_col = 0;
}

void BM_RingPutChar(benchmark::State& state) {
    const std::vector<unsigned char>& t = text();
    start_ring();
    for (auto _ : state) {
        for (unsigned char b : t) ring_put_char(b);
        benchmark::DoNotOptimize(screen_ring);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_RingPutChar);

void BM_Memcpy(benchmark::State& state) {
    const std::vector<unsigned char>& t = text();
    std::vector<unsigned char> to(t.size());
    for (auto _ : state) {
        std::memcpy(to.data(), t.data(), t.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_Memcpy);

// Keeps each benchmark's bytes per second to print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rate_[r.benchmark_name()] = it->second.value;
        }
    }
    double rate(const std::string& name) const {
        auto it = rate_.find(name);
        return it == rate_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> rate_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ring = reporter.rate("BM_RingPutChar");
    double copy = reporter.rate("BM_Memcpy");
    if (ring > 0 && copy > 0) {
        std::printf(
            "ring_put_char: %.1f MB/s, memcpy: %.1f MB/s, ring / memcpy = %.4f "
            "(memcpy is %.0f times faster)\n",
            ring / 1e6, copy / 1e6, ring / copy, copy / ring);
    }
    benchmark::Shutdown();
    return 0;
}
