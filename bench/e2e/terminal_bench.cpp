// VEXA (headless, window open, capture on) side by side with picocom
// (--logfile) on the same pseudo-terminal feed, in one run:
//
//   latency   from a byte written by the peer to its pixels in VEXA's
//             framebuffer (the v_gtext that draws it, seen in VEXA's call
//             record) or its byte in picocom's log: median and 99th percentile
//   flood     20 MB of printable text with CR, LF and CR LF line ends: the
//             time until it is all in the capture file or log, the rate, and
//             whether the file is byte-exact; VEXA also once in an SDL
//             window on SDL's dummy video driver, which shows what the
//             window's presenting costs a flood
//   idle      CPU time used while idle in talk mode for 10 seconds, beside
//             that of a bare loop of 2-ms poll waits (the floor of the talk
//             loop's 2-ms rhythm on this machine)
//
// Usage: terminal_bench [--quick] [--flood]   (--quick: 2 MB flood, 3 s idle;
//                                              --flood: the flood alone)
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

long file_size(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool wait_until(const std::function<bool()>& done, double limit_s) {
    Clock::time_point t0 = Clock::now();
    while (!done()) {
        if (seconds_since(t0) > limit_s) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

// CPU time of all of a process's threads: the scheduler's own count in
// nanoseconds (/proc/PID/task/TID/schedstat), much finer than the clock
// ticks of /proc/PID/stat, which a few seconds at under 1 % cannot resolve.
double cpu_seconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return 0;
    double total = 0;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
        double ns = 0;
        if (in >> ns) total += ns / 1e9;
    }
    ::closedir(dir);
    return total;
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
}

// Printable text whose lines end in CR, LF or CR LF by turns.
std::string make_flood(std::size_t size) {
    std::string s;
    s.reserve(size + 100);
    unsigned seed = 12345;
    int ends = 0;
    while (s.size() < size) {
        seed = seed * 1103515245u + 12345u;
        int len = 10 + static_cast<int>((seed >> 16) % 60);
        for (int i = 0; i < len; ++i) s += static_cast<char>('a' + (i + seed) % 26);
        switch (ends++ % 3) {
            case 0: s += "\r"; break;
            case 1: s += "\n"; break;
            default: s += "\r\n"; break;
        }
    }
    return s;
}

// What VEXA's capture holds for received text: an LF after every CR.
std::string captured_form(const std::string& in) {
    std::string out;
    out.reserve(in.size() + in.size() / 40);
    for (char c : in) {
        out += c;
        if (c == '\r') out += '\n';
    }
    return out;
}

struct Stats {
    double median_us = 0, p99_us = 0;
};

Stats stats(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median_us = v[v.size() / 2] * 1e6;
    s.p99_us = v[std::min(v.size() - 1, v.size() * 99 / 100)] * 1e6;
    return s;
}

// ---------------------------------------------------------------------------
// VEXA

struct Vexa {
    std::string dir;
    pid_t pid = -1;
    int peer = -1;

    // windowed: an SDL window on SDL's dummy video driver instead of
    // headless, so that what the window costs shows (the script does not
    // end such a run; SIGTERM does).
    bool start(const std::string& script, bool trace, bool windowed = false) {
        char templ[] = "/tmp/vexa-bench-XXXXXX";
        if (!::mkdtemp(templ)) return false;
        dir = templ;
        spit(dir + "/script.txt", script);
        std::vector<std::string> args = {VEXA_BINARY_DIR "/vexa",
                                         "--open",
                                         "--script",
                                         dir + "/script.txt",
                                         "--com1",
                                         "pty",
                                         "--rsc-dir",
                                         VEXA_BINARY_DIR};
        if (!windowed) args.insert(args.begin() + 1, "--headless");
        if (trace) {
            args.push_back("--trace");
            args.push_back(dir + "/trace.txt");
        }
        pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            if (windowed) ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        const std::string marker = "COM1: pseudo-terminal ";
        std::string path;
        if (!wait_until(
                [&] {
                    std::string out = slurp(dir + "/stdout.txt");
                    std::size_t at = out.find(marker);
                    std::size_t end = at == std::string::npos ? at : out.find('\n', at);
                    if (end == std::string::npos) return false;
                    path = out.substr(at + marker.size(), end - at - marker.size());
                    return true;
                },
                30))
            return false;
        peer = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return peer >= 0;
    }
    void release(const std::string& name) const { spit(dir + "/" + name, "go\n"); }
    int finish() {
        if (peer >= 0) ::close(peer);
        peer = -1;
        int status = -1;
        Clock::time_point t0 = Clock::now();
        while (seconds_since(t0) < 60) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return status;
            sleep_ms(10);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
};

const char vexa_opening[] = "wait 300\nbutton OK\n";
const char vexa_capture[] =
    "menu File \"Echo to file...\"\n"
    "wait 200\n"
    "type \"FLOOD.TXT\"\n"
    "button OK\n";

// The newest v_gtext in VEXA's call record ends with c.
bool drawn(const std::string& trace_path, long& offset, char c) {
    int fd = ::open(trace_path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool found = false;
    char buf[65536];
    ::lseek(fd, offset, SEEK_SET);
    ssize_t n;
    std::string chunk;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) chunk.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    std::size_t last_nl = chunk.rfind('\n');
    if (last_nl == std::string::npos) return false;
    std::string tail = chunk.substr(0, last_nl + 1);
    offset += static_cast<long>(tail.size());
    std::string needle = std::string(1, c) + "\"\n";
    std::size_t at = 0;
    while ((at = tail.find("v_gtext", at)) != std::string::npos) {
        std::size_t end = tail.find('\n', at);
        if (end == std::string::npos) break;
        std::string line = tail.substr(at, end - at + 1);
        if (line.size() >= needle.size() &&
            line.compare(line.size() - needle.size(), needle.size(), needle) == 0)
            found = true;
        at = end;
    }
    return found;
}

Stats vexa_latency(int samples) {
    Vexa v;
    if (!v.start(std::string(vexa_opening) + "await done\n", true)) return {};
    sleep_ms(1500);  // the port dialog confirmed, the talk loop running
    std::string trace = v.dir + "/trace.txt";
    long offset = file_size(trace);
    std::vector<double> lat;
    for (int i = 0; i < samples; ++i) {
        char c = static_cast<char>('A' + i % 26);
        if (i % 40 == 39) {
            write_all(v.peer, "\r");
            sleep_ms(20);
            offset = file_size(trace);
        }
        Clock::time_point t0 = Clock::now();
        write_all(v.peer, std::string(1, c));
        if (!wait_until([&] { return drawn(trace, offset, c); }, 5)) break;
        lat.push_back(seconds_since(t0));
        sleep_ms(2);
    }
    v.release("done");
    v.finish();
    return stats(lat);
}

struct Flood {
    double seconds = 0;
    double cpu = 0;  // CPU seconds the terminal used meanwhile
    bool exact = false;
};

Flood vexa_flood(const std::string& flood, bool windowed = false) {
    Flood r;
    Vexa v;
    if (!v.start(std::string(vexa_opening) + vexa_capture + "await done\n" +
                     "menu File \"Stop echo\"\nwait 200\n",
                 false, windowed))
        return r;
    sleep_ms(2000);
    std::string expected = captured_form(flood);
    long whole_blocks = static_cast<long>(expected.size() / 512 * 512);
    std::string path = v.dir + "/FLOOD.TXT";
    const double cpu0 = cpu_seconds(v.pid);
    Clock::time_point t0 = Clock::now();
    std::thread writer([&] { write_all(v.peer, flood); });
    wait_until([&] { return file_size(path) >= whole_blocks; }, 300);
    r.seconds = seconds_since(t0);
    r.cpu = cpu_seconds(v.pid) - cpu0;
    writer.join();
    v.release("done");
    if (windowed) {
        // The script has stopped the capture once the file holds it all.
        wait_until([&] { return file_size(path) >= static_cast<long>(expected.size()); }, 30);
        ::kill(v.pid, SIGTERM);
    }
    v.finish();
    r.exact = slurp(path) == expected;
    return r;
}

// A process that does nothing but wait 2 ms at a time in poll(2) on a
// pseudo-terminal: the least any terminal that wakes every 2 ms can cost on
// this machine (the timer, the sleep and the wake-up), measured beside VEXA.
pid_t start_bare_waiter() {
    pid_t pid = ::fork();
    if (pid == 0) {
        int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        for (;;) {
            pollfd p{master, POLLIN, 0};
            ::poll(&p, 1, 2);
        }
    }
    return pid;
}

// The script holds with a plain wait (an await line would look for its file
// every few milliseconds, which is the harness's cost, not the program's);
// SIGTERM ends the run. The bare waiter is measured over the same seconds.
double vexa_idle(int seconds, double& bare) {
    Vexa v;
    if (!v.start(
            std::string(vexa_opening) + "wait " + std::to_string(seconds * 1000 + 60000) + "\n",
            false))
        return -1;
    pid_t waiter = start_bare_waiter();
    sleep_ms(1500);
    double before = cpu_seconds(v.pid), bare_before = cpu_seconds(waiter);
    sleep_ms(seconds * 1000);
    double used = cpu_seconds(v.pid) - before;
    bare = (cpu_seconds(waiter) - bare_before) / seconds;
    ::kill(waiter, SIGKILL);
    ::waitpid(waiter, nullptr, 0);
    ::kill(v.pid, SIGTERM);
    v.finish();
    return used / seconds;
}

// ---------------------------------------------------------------------------
// picocom, on a pseudo-terminal of its own for its console

struct Picocom {
    std::string dir;
    pid_t pid = -1;
    int console = -1;  // picocom's controlling terminal (we read and drop its output)
    int feed = -1;     // the master side of the line picocom opens
    std::thread drain;
    std::atomic<bool> stop{false};

    bool start() {
        char templ[] = "/tmp/picocom-bench-XXXXXX";
        if (!::mkdtemp(templ)) return false;
        dir = templ;
        int slave;
        char name[256];
        if (::openpty(&feed, &slave, name, nullptr, nullptr) != 0) return false;
        termios t;
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);  // picocom opens it by name
        std::string log = dir + "/log.txt";
        std::string line = name;
        pid = ::forkpty(&console, nullptr, nullptr, nullptr);
        if (pid == 0) {
            ::execlp("picocom", "picocom", "-q", "-b", "9600", "--logfile", log.c_str(),
                     line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        drain = std::thread([this] {
            char buf[65536];
            while (!stop) {
                pollfd p{console, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0 && ::read(console, buf, sizeof buf) <= 0) break;
            }
        });
        ::fcntl(feed, F_SETFL, ::fcntl(feed, F_GETFL) | O_NONBLOCK);
        return wait_until([&] { return file_size(log) >= 0; }, 10);
    }
    std::string log() const { return dir + "/log.txt"; }
    void finish() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        stop = true;
        drain.join();
        ::close(console);
        ::close(feed);
    }
};

bool picocom_available() { return std::system("command -v picocom >/dev/null 2>&1") == 0; }

Stats picocom_latency(int samples) {
    Picocom p;
    if (!p.start()) return {};
    sleep_ms(500);
    std::vector<double> lat;
    for (int i = 0; i < samples; ++i) {
        long before = file_size(p.log());
        Clock::time_point t0 = Clock::now();
        write_all(p.feed, std::string(1, static_cast<char>('A' + i % 26)));
        if (!wait_until([&] { return file_size(p.log()) > before; }, 5)) break;
        lat.push_back(seconds_since(t0));
        sleep_ms(2);
    }
    p.finish();
    return stats(lat);
}

Flood picocom_flood(const std::string& flood) {
    Flood r;
    Picocom p;
    if (!p.start()) return r;
    sleep_ms(500);
    const double cpu0 = cpu_seconds(p.pid);
    Clock::time_point t0 = Clock::now();
    std::thread writer([&] { write_all(p.feed, flood); });
    wait_until([&] { return file_size(p.log()) >= static_cast<long>(flood.size()); }, 300);
    r.seconds = seconds_since(t0);
    r.cpu = cpu_seconds(p.pid) - cpu0;
    writer.join();
    sleep_ms(200);
    p.finish();
    r.exact = slurp(p.log()) == flood;
    return r;
}

double picocom_idle(int seconds) {
    Picocom p;
    if (!p.start()) return -1;
    sleep_ms(500);
    double before = cpu_seconds(p.pid);
    sleep_ms(seconds * 1000);
    double used = cpu_seconds(p.pid) - before;
    p.finish();
    return used / seconds;
}

void print_flood(const char* who, const Flood& f, std::size_t bytes) {
    std::printf("  %-8s %7.2f s  %7.2f MB/s  %5.1f ns of CPU per byte  %s\n", who, f.seconds,
                f.seconds > 0 ? static_cast<double>(bytes) / f.seconds / 1e6 : 0.0,
                bytes > 0 ? f.cpu * 1e9 / static_cast<double>(bytes) : 0.0,
                f.exact ? "byte-exact" : "NOT byte-exact");
}

void latency_section(int samples, bool picocom) {
    std::printf("Latency, byte written by the peer to pixels (VEXA) or log (picocom):\n");
    Stats lv = vexa_latency(samples);
    std::printf("  VEXA     median %8.0f us   p99 %8.0f us\n", lv.median_us, lv.p99_us);
    if (picocom) {
        Stats lp = picocom_latency(samples);
        std::printf("  picocom  median %8.0f us   p99 %8.0f us\n", lp.median_us, lp.p99_us);
    }
}

void flood_section(std::size_t flood_bytes, bool picocom) {
    std::string flood = make_flood(flood_bytes);
    std::printf(
        "Flood of %zu bytes (CR, LF and CR LF line ends) until all is in the file\n"
        "(VEXA SDL: in an SDL window on SDL's dummy video driver, not headless):\n",
        flood.size());
    Flood fv = vexa_flood(flood);
    print_flood("VEXA", fv, flood.size());
    Flood fw = vexa_flood(flood, true);
    print_flood("VEXA SDL", fw, flood.size());
    if (picocom) {
        Flood fp = picocom_flood(flood);
        print_flood("picocom", fp, flood.size());
        if (fv.seconds > 0 && fp.seconds > 0)
            std::printf("  VEXA's rate is %.2f times picocom's\n", fp.seconds / fv.seconds);
    }
}

void idle_section(int idle_s, bool picocom) {
    std::printf("CPU while idle in talk mode for %d s:\n", idle_s);
    double bare = 0;
    std::printf("  VEXA     %.2f %% of a core\n", 100 * vexa_idle(idle_s, bare));
    std::printf("  (a bare loop of 2 ms poll waits, beside it: %.2f %% of a core)\n", 100 * bare);
    if (picocom) std::printf("  picocom  %.2f %% of a core\n", 100 * picocom_idle(idle_s));
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, flood_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--flood") == 0) {
            flood_only = true;
        } else {
            std::fprintf(stderr, "usage: terminal_bench [--quick] [--flood]\n");
            return 2;
        }
    }
    bool picocom = picocom_available();
    if (!picocom) std::printf("picocom not found: install it with scripts/deps.sh --bench\n");
    if (!flood_only) latency_section(quick ? 100 : 400, picocom);
    flood_section(quick ? 2u << 20 : 20u << 20, picocom);
    if (!flood_only) idle_section(quick ? 3 : 10, picocom);
    return 0;
}
