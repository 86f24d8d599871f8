// The two drawing jobs of a text window, 80 columns by 30 rows of 8 x 16
// cells: a full redraw (one fill of the work area, 30 lines of 80
// characters) and a one-row raster scroll (29 rows copied up by 16 pixels,
// a fill of the bottom band, one line of text). Each is reported as a ratio
// to a plain memmove of the window's bytes, timed in the same run, so the
// numbers compare across machines: the C library's code, whose speed does
// not move when this program's code moves. Timed by the thread's CPU clock;
// the ratio's median is printed with its quartiles and range over the
// samples. The work area is measured once on a byte boundary and once off
// it. Every job is checked: after the timing, the screen must read back as
// the job draws it once.
//
// Usage: vdi_bench [--quick]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/stats.h"
#include "gem/vdi.h"
#include "host/host.h"
#include "host/vdi/framebuffer.h"
#include "host/vdi/vdi_host.h"

namespace {

constexpr int kCols = 80;
constexpr int kRows = 30;
constexpr int kCellW = 8;
constexpr int kCellH = 16;
constexpr int kWinW = kCols * kCellW;
constexpr int kWinH = kRows * kCellH;

volatile uint8_t sink;
int batches = 21;  // samples of each job and of the reference

template <typename Job>
double batch_ns(Job& job, int per_batch) {
    const double t0 = bench::thread_cpu_ns();
    for (int i = 0; i < per_batch; ++i) job();
    return (bench::thread_cpu_ns() - t0) / per_batch;
}

struct Result {
    bench::Spread ns;     // CPU time of one job
    bench::Spread ratio;  // job / reference, batches taken in turn
};

// Batches of the job and of the reference alternate, so that a change of
// clock speed or load during the run touches both alike.
template <typename Job, typename Ref>
Result measure(Job job, int job_batch, Ref ref, int ref_batch) {
    std::vector<double> times, ratios;
    batch_ns(job, job_batch);  // warm caches and branch predictors first
    for (int b = 0; b < batches; ++b) {
        const double r = batch_ns(ref, ref_batch);
        const double t = batch_ns(job, job_batch);
        times.push_back(t);
        ratios.push_back(t / r);
    }
    return {bench::spread(times), bench::spread(ratios)};
}

struct Window {
    int16_t handle;
    int x, y;
    std::vector<std::string> lines;

    void redraw() {
        const int16_t area[4] = {static_cast<int16_t>(x), static_cast<int16_t>(y),
                                 static_cast<int16_t>(x + kWinW - 1),
                                 static_cast<int16_t>(y + kWinH - 1)};
        vr_recfl(handle, area);
        for (int k = 0; k < kRows; ++k)
            v_gtext(handle, static_cast<int16_t>(x), static_cast<int16_t>(y - 1 + (k + 1) * kCellH),
                    lines[k].c_str());
    }

    void scroll() {
        MFDB screen{};
        const int16_t pxy[8] = {static_cast<int16_t>(x),
                                static_cast<int16_t>(y + kCellH),
                                static_cast<int16_t>(x + kWinW - 1),
                                static_cast<int16_t>(y + kWinH - 1),
                                static_cast<int16_t>(x),
                                static_cast<int16_t>(y),
                                static_cast<int16_t>(x + kWinW - 1),
                                static_cast<int16_t>(y + kWinH - kCellH - 1)};
        vro_cpyfm(handle, S_ONLY, pxy, &screen, &screen);
        const int16_t band[4] = {static_cast<int16_t>(x), static_cast<int16_t>(y + kWinH - kCellH),
                                 static_cast<int16_t>(x + kWinW - 1),
                                 static_cast<int16_t>(y + kWinH - 1)};
        vr_recfl(handle, band);
        v_gtext(handle, static_cast<int16_t>(x), static_cast<int16_t>(y + kWinH - 1),
                lines[kRows - 1].c_str());
    }
};

// The screen as the job leaves it, drawn once on a cleared screen.
template <typename Job>
std::vector<uint8_t> drawn_once(Job job) {
    host::Framebuffer& fb = host::screen();
    std::fill(fb.data(), fb.data() + static_cast<std::size_t>(fb.stride()) * fb.height(), 0);
    job();
    return {fb.data(), fb.data() + static_cast<std::size_t>(fb.stride()) * fb.height()};
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vdi_bench: FAILED: %s\n", what.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            batches = 3;
        } else {
            std::fprintf(stderr, "usage: vdi_bench [--quick]\n");
            return 2;
        }
    }
    host::Config config;
    config.width = 800;
    config.height = 600;
    host::vdi_init(config);
    int16_t work_in[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    int16_t work_out[57];
    int16_t handle = host::vdi_open_physical();
    v_opnvwk(work_in, &handle, work_out);
    vsf_interior(handle, FIS_SOLID);
    vsf_color(handle, 0);

    std::vector<std::string> lines;
    for (int k = 0; k < kRows; ++k) {
        std::string s;
        for (int c = 0; c < kCols; ++c) s += static_cast<char>(0x21 + (k * 7 + c) % 0x5E);
        lines.push_back(s);
    }

    // The reference: moving the window's bytes once.
    const std::size_t bytes = static_cast<std::size_t>(kWinW / 8) * kWinH;
    std::vector<uint8_t> a(bytes, 0x5A), b(bytes, 0);
    auto reference = [&] {
        std::memmove(b.data(), a.data(), bytes);
        sink = b[bytes / 2];
        a[bytes / 3] ^= 1;
    };
    const Result ref = measure(reference, 200, reference, 200);

    std::printf(
        "window %d x %d cells, %zu bytes; memmove of them: %.0f ns of CPU; %d samples of each\n",
        kCols, kRows, bytes, ref.ns.median, batches);
    std::printf("%-34s %8s  %s\n", "job", "ns CPU", "x memmove: median (quartiles, range)");
    for (int x : {16, 13}) {
        Window w{handle, x, 40, lines};
        // A scroll after a redraw shows the same text (every row holds its
        // line); so does a redraw. The timed jobs must leave exactly that.
        const std::vector<uint8_t> want = drawn_once([&] { w.redraw(); });
        const Result redraw = measure([&] { w.redraw(); }, 20, reference, 200);
        const std::vector<uint8_t> after_redraws(host::screen().data(),
                                                 host::screen().data() + want.size());
        if (after_redraws != want) fail("the timed redraws left another picture");
        const Result scroll = measure([&] { w.scroll(); }, 50, reference, 200);
        // Each scroll moves every row up and draws the last line at the
        // bottom: after 30 or more, every row shows the last line.
        const std::vector<uint8_t> after_scrolls(host::screen().data(),
                                                 host::screen().data() + want.size());
        Window last{handle, x, 40, std::vector<std::string>(kRows, lines[kRows - 1])};
        // Cells stand 2 pixel rows below their row (baseline 15, ascent 14),
        // so the copy, which moves whole rows, brings up the foot of one
        // cell and not that of another: the rows from each cell's top through
        // its baseline are compared.
        const std::vector<uint8_t> all_last = drawn_once([&] { last.redraw(); });
        const std::size_t stride = static_cast<std::size_t>(host::screen().stride());
        for (int k = 0; k < kRows; ++k) {
            const std::size_t top = static_cast<std::size_t>(40 + k * kCellH + 2) * stride;
            const std::size_t end = top + 14 * stride;
            if (!std::equal(after_scrolls.begin() + static_cast<long>(top),
                            after_scrolls.begin() + static_cast<long>(end),
                            all_last.begin() + static_cast<long>(top)))
                fail("the timed scrolls left another picture in row " + std::to_string(k));
        }
        const std::string where = x % 8 ? " (x off a byte)" : " (x on a byte)";
        std::printf("%-34s %8.0f  %s\n", ("full redraw" + where).c_str(), redraw.ns.median,
                    bench::describe(redraw.ratio, "%.1f").c_str());
        std::printf("%-34s %8.0f  %s\n", ("one-row scroll" + where).c_str(), scroll.ns.median,
                    bench::describe(scroll.ratio, "%.1f").c_str());
    }
    sink = host::screen().data()[1000];
    return 0;
}
