// What VEXA costs while a line feeds it at a steady rate: CPU of all its
// threads together (and of the X server meanwhile), resident memory and
// threads, headless and in a window on a virtual X display (Xvfb), in one
// run. A terminal shows text as it comes, so this is the cost a user sees
// on a quiet machine, not a flood's throughput (bench/e2e has that).
//
// Each case runs the vexa binary in talk mode with COM1 a pseudo-terminal
// (and picocom on one of its own, when installed, its terminal output read
// and dropped by this program, so that what draws it is not counted);
// the feed writes 80-byte lines of printable text at the rate, paced on an
// absolute clock. Fails loudly when vexa does not start, falls behind the
// feed (a line the pseudo-terminal does not take within 5 s), or does not
// end with status 0 on SIGTERM.
//
// Usage: window_cost_bench [--quick] [--seconds N]
//          --quick: 1 s per case (a check that it runs); default 10 s
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/raw_pty.h"
#include "tests/e2e/harness.h"
#include "tests/smoke/x_display.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "window_cost_bench: FAILED: %s\n", why.c_str());
    std::exit(1);
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CPU seconds of all of a process's threads (the scheduler's nanoseconds).
double cpu_seconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    double total = 0;
    if (!dir) return total;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
        double ns = 0;
        if (in >> ns) total += ns / 1e9;
    }
    ::closedir(dir);
    return total;
}

// A field of /proc/PID/status ("VmRSS:", "Threads:"), as its number.
long status_field(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    long value = -1;
    while (in >> word)
        if (word == key && in >> value) break;
    return value;
}

bool installed(const char* program) {
    const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// picocom on a pseudo-terminal whose master is the feed; its terminal is
// another one, read here and dropped.
struct Picocom {
    pid_t pid = -1;
    int feed = -1;
    int console = -1;
    std::thread drain;
    std::atomic<bool> stop{false};

    void start() {
        std::string name;
        if (!bench::open_raw_pty(feed, name)) fail("openpty");
        std::fflush(stdout);
        pid = ::forkpty(&console, nullptr, nullptr, nullptr);
        if (pid == 0) {
            ::execlp("picocom", "picocom", "-q", "-b", "115200", name.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        drain = std::thread([this] {
            char buf[65536];
            while (!stop) {
                pollfd p{console, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0 && ::read(console, buf, sizeof buf) <= 0) break;
            }
        });
    }
    void finish() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        stop = true;
        drain.join();
        ::close(console);
        ::close(feed);
    }
};

// Lines of 78 printable characters and CR LF, one every 80 / rate seconds,
// until stop; false when the line did not take one whole in time.
bool feed(const std::function<bool(const std::string&)>& write, int rate,
          const std::atomic<bool>& stop, long& lines) {
    std::string line;
    for (int i = 0; i < 78; ++i) line += static_cast<char>('!' + (i * 7) % 94);
    line += "\r\n";
    const auto every = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(line.size()) / rate));
    Clock::time_point next = Clock::now();
    while (!stop.load()) {
        line[0] = static_cast<char>('A' + lines % 26);
        if (!write(line)) return false;
        ++lines;
        next += every;
        std::this_thread::sleep_until(next);
    }
    return true;
}

struct Cost {
    double cpu_percent = 0;
    double server_percent = -1;  // the X server's, when there is one
    long rss_kb = 0;
    long threads = 0;
    long lines = 0;
};

// x_display "-": picocom instead of vexa; "": vexa headless.
Cost measure(const std::string& x_display, pid_t server, int scale, int rate, int seconds) {
    const bool picocom = x_display == "-";
    Picocom p;
    e2e::VexaRun vexa;
    pid_t pid = -1;
    std::function<bool(const std::string&)> write;
    if (picocom) {
        p.start();
        pid = p.pid;
        write = [&](const std::string& bytes) { return e2e::write_all(p.feed, bytes, 5000); };
    } else {
        if (!x_display.empty()) vexa.show_on(x_display);
        std::vector<std::string> extra;
        if (scale > 0) extra = {"--scale", std::to_string(scale)};
        if (!vexa.start("button OK\nwait 3600000\n", extra))
            fail("vexa did not start: " + vexa.stderr_text());
        pid = vexa.pid();
        write = [&](const std::string& bytes) { return vexa.write_peer(bytes); };
    }
    // The port dialog is answered, talk mode begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::atomic<bool> stop{false};
    long lines = 0;
    bool fed = true;
    std::thread writer([&] { fed = feed(write, rate, stop, lines); });
    std::this_thread::sleep_for(std::chrono::seconds(std::min(seconds, 2)));  // settled
    const double cpu0 = cpu_seconds(pid);
    const double server0 = server > 0 ? cpu_seconds(server) : 0;
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = seconds_since(t0);
    Cost c;
    c.cpu_percent = 100 * (cpu_seconds(pid) - cpu0) / wall;
    if (server > 0) c.server_percent = 100 * (cpu_seconds(server) - server0) / wall;
    c.rss_kb = status_field(pid, "VmRSS:");
    c.threads = status_field(pid, "Threads:");
    stop.store(true);
    writer.join();
    c.lines = lines;
    if (!fed) fail("the line did not take the feed in time: the terminal fell behind");
    if (picocom) {
        p.finish();
    } else {
        ::kill(pid, SIGTERM);
        const int status = vexa.wait_exit(60000);
        if (status != 0)
            fail("vexa ended with status " + std::to_string(status) + ": " + vexa.stderr_text());
    }
    return c;
}

void print(const char* who, int rate, const Cost& c) {
    std::printf("  %-28s %6d B/s  %6.2f %% of a core  %6.1f MB  %3ld threads", who, rate,
                c.cpu_percent, static_cast<double>(c.rss_kb) / 1024, c.threads);
    if (c.server_percent >= 0) std::printf("  (X server %5.2f %%)", c.server_percent);
    std::printf("  %ld lines\n", c.lines);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            seconds = 1;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: window_cost_bench [--quick] [--seconds N]\n");
            return 2;
        }
    }
    if (seconds < 1) fail("--seconds needs a whole number of at least 1");
    std::printf("VEXA in talk mode under a steady feed, %d s per case (1 sample each):\n", seconds);
    const int rates[] = {1000, 11500};
    for (int rate : rates) print("headless", rate, measure("", -1, 0, rate, seconds));
    if (installed("picocom"))
        for (int rate : rates) print("picocom", rate, measure("-", -1, 0, rate, seconds));
    else
        std::printf("  (no picocom: scripts/deps.sh --bench installs it)\n");
    struct Screen {
        int w, h, scale;
        const char* who;
    } screens[] = {{1024, 768, 1, "X11 window, zoom 1"}, {1920, 1080, 2, "X11 window, zoom 2"}};
    for (const Screen& s : screens) {
        smoke::VirtualDisplay x;
        if (!x.start(s.w, s.h)) fail("Xvfb did not start (scripts/deps.sh installs it)");
        for (int rate : rates)
            print(s.who, rate, measure(x.name(), x.pid(), s.scale, rate, seconds));
    }
    return 0;
}
