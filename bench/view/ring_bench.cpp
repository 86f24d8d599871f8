// CPU cost of a received byte in the line ring: ns per byte through
// ring_put_char for printable text with line ends, against two references
// over the same bytes, in the same run, rounds of each by turns, timed by
// the thread's CPU clock:
//   - memmove of the text, 16 times a round: the C library's code, whose
//     speed does not move when this program's code moves;
//   - a byte-at-a-time copy loop (the least a per-byte receiver can do),
//     its function aligned to 64 bytes: unaligned, such a loop's speed
//     moved by twice from one build to the next with where it fell.
//
// Every round is checked: the ring must end with the text's last lines and
// each copy must equal the text. Prints the sample count, the median ns per
// byte of each with quartiles and range, and the ratios round by round;
// exits non-zero when a check fails.
//
// Usage: view_ring_bench [--quick]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/stats.h"
#include "common/settings.h"
#include "view/ring.h"

namespace {

// 64 KiB of lines of 20..78 printable characters, each ended by CR.
std::vector<unsigned char> make_text() {
    std::vector<unsigned char> v;
    uint32_t seed = 12345;
    while (v.size() < 65536) {
        seed = seed * 1103515245u + 12345u;
        const int len = 20 + static_cast<int>((seed >> 16) % 59);
        for (int i = 0; i < len && v.size() < 65535; ++i) {
            seed = seed * 1103515245u + 12345u;
            v.push_back(static_cast<unsigned char>(' ' + (seed >> 16) % 91));  // ' '..'z'
        }
        v.push_back(13);
    }
    return v;
}

// The text's last complete line, as the ring must hold it before its
// (empty) current line.
std::string last_line(const std::vector<unsigned char>& t) {
    std::size_t end = t.size() - 1;  // the final CR
    std::size_t start = end;
    while (start > 0 && t[start - 1] != 13) --start;
    return std::string(t.begin() + static_cast<long>(start), t.begin() + static_cast<long>(end));
}

void start_ring() {
    link_options.newline_char = 13;
    ring_clear();
    screen_ring.oldest = 0;
    screen_ring.current = 0;
    screen_ring.end = 1;
    screen_ring.cursor_col = 0;
}

// One byte at a time, kept from becoming a block copy: the compiler must
// do each load and store on its own. Aligned so the loop keeps its place in
// the cache lines whatever else the build puts before it.
[[gnu::noinline, gnu::aligned(64)]] void copy_bytes(const unsigned char* from, unsigned char* to,
                                                    std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        to[i] = from[i];
        asm volatile("" : : "r"(to + i) : "memory");
    }
}

constexpr int kMoves = 16;  // memmoves a round: enough work for the clock to see

void move_text(const std::vector<unsigned char>& text, std::vector<unsigned char>& to) {
    for (int i = 0; i < kMoves; ++i) {
        std::memmove(to.data(), text.data(), text.size());
        asm volatile("" : : "r"(to.data()) : "memory");
    }
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "view_ring_bench: FAILED: %s\n", what);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else {
            std::fprintf(stderr, "usage: view_ring_bench [--quick]\n");
            return 2;
        }
    }
    const int rounds = quick ? 20 : 300;
    const std::vector<unsigned char> text = make_text();
    const std::string expected_last = last_line(text);
    std::vector<unsigned char> copy(text.size());
    std::vector<double> ring_ns, copy_ns, move_ns, over_copy, over_move;
    const double bytes = static_cast<double>(text.size());
    for (int r = 0; r < rounds; ++r) {
        start_ring();
        double t0 = bench::thread_cpu_ns();
        for (unsigned char b : text) ring_put_char(b);
        ring_ns.push_back((bench::thread_cpu_ns() - t0) / bytes);
        const int16_t before =
            static_cast<int16_t>((screen_ring.current + RING_SLOTS - 1) % RING_SLOTS);
        if (screen_ring.lines[screen_ring.current][0] != '\0' ||
            expected_last != screen_ring.lines[before])
            fail("the ring does not end with the text's last line");

        std::fill(copy.begin(), copy.end(), 0);
        t0 = bench::thread_cpu_ns();
        copy_bytes(text.data(), copy.data(), text.size());
        copy_ns.push_back((bench::thread_cpu_ns() - t0) / bytes);
        if (copy != text) fail("the copy differs from the text");

        std::fill(copy.begin(), copy.end(), 0);
        t0 = bench::thread_cpu_ns();
        move_text(text, copy);
        move_ns.push_back((bench::thread_cpu_ns() - t0) / (bytes * kMoves));
        if (copy != text) fail("the memmove differs from the text");

        over_copy.push_back(ring_ns.back() / copy_ns.back());
        over_move.push_back(ring_ns.back() / move_ns.back());
    }
    std::printf(
        "%zu samples each of %zu bytes (checked); ns of CPU per byte, median "
        "(quartiles, range):\n",
        ring_ns.size(), text.size());
    bench::print_spread("  ring_put_char", ring_ns, "%.3f");
    bench::print_spread("  memmove, 16 a round", move_ns, "%.3f");
    bench::print_spread("  byte loop, aligned", copy_ns, "%.3f");
    bench::print_spread("ring_put_char over memmove, round by round:", over_move, "%.1f");
    bench::print_spread("ring_put_char over the byte loop, by round:", over_copy, "%.2f");
    return 0;
}
