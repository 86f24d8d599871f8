// What the micro-benchmarks share: the CPU clocks they time by, so that a
// moment the thread spends off its core does not count, and the spread of
// their samples, printed beside the median.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double clock_ns(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The CPU time of the calling thread.
inline double thread_cpu_ns() { return clock_ns(CLOCK_THREAD_CPUTIME_ID); }

struct Spread {
    double median = 0, q1 = 0, q3 = 0, min = 0, max = 0;
    std::size_t samples = 0;
};

inline Spread spread(std::vector<double> v) {
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        return v[std::min(v.size() - 1,
                          static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    s.median = v[v.size() / 2];
    s.q1 = at(0.25);
    s.q3 = at(0.75);
    s.min = v.front();
    s.max = v.back();
    s.samples = v.size();
    return s;
}

// "median (quartiles q1-q3, range min-max)", each with format.
inline std::string describe(const Spread& s, const char* format) {
    char m[32], a[32], b[32], lo[32], hi[32], out[200];
    std::snprintf(m, sizeof m, format, s.median);
    std::snprintf(a, sizeof a, format, s.q1);
    std::snprintf(b, sizeof b, format, s.q3);
    std::snprintf(lo, sizeof lo, format, s.min);
    std::snprintf(hi, sizeof hi, format, s.max);
    std::snprintf(out, sizeof out, "%s (quartiles %s-%s, range %s-%s)", m, a, b, lo, hi);
    return out;
}

// A line "  LABEL median (quartiles ..., range ...)" for the samples v.
inline void print_spread(const char* label, const std::vector<double>& v, const char* format) {
    std::printf("%-24s %s\n", label, describe(spread(v), format).c_str());
}

}  // namespace bench
