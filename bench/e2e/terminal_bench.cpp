// VEXA beside picocom (--logfile) and a plain `cat` of the same kind of
// pseudo-terminal feed, in one run:
//
//   latency   from a byte written by the peer to
//               - its glyph in VEXA's framebuffer (the cell's pixels read
//                 out of the running program's memory),
//               - the capture file (the byte that makes the capture write
//                 its full 512-byte block, to that block in the file),
//               - its glyph in a presented frame of an SDL window (SDL's
//                 dummy video driver; the window surface's pixels),
//               - picocom's log;
//             every byte lands inside the visible columns (a line end comes
//             before the window's edge), each is a sample, median and p99
//   flood     20 MB of printable text with CR, LF and CR LF line ends until
//             it is all in VEXA's capture file (headless, and in an SDL
//             window), picocom's log, cat's output: rate, CPU per byte,
//             byte-exact; VEXA headless and cat by turns, nine rounds, the
//             median of their ratios
//   idle      CPU and wake-ups per second of VEXA idle in talk mode
//             (headless and in an SDL window), with the window closed in an
//             SDL window, both again on a virtual X display (Xvfb) when
//             there is one, and of picocom
//
// For the latency VEXA runs as a child of this process, forked without exec:
// the same program and host as the vexa binary, built into the benchmark, so
// its memory lies at the same addresses here and can be read with
// process_vm_readv without asking it anything (no call recording). The
// flood and the idle run the vexa binary itself.
//
// Exits non-zero (with the reason) when a sample times out, a file is not
// byte-exact or a run cannot start.
//
// Usage: terminal_bench [--quick] [--flood | --idle]
//          --quick: a few samples, one round of a 2 MB flood, 1 s idle;
//          --flood, --idle: that section alone
#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

#include "files/modes.h"
#include "files/transfer.h"
#include "gem/accessory.h"
#include "host/bios/ports.h"
#include "host/host.h"
#include "host/vdi/framebuffer.h"
#include "host/vdi/vdi_host.h"
#include "tests/smoke/x_display.h"
#include "view/ring.h"
#include "view/view.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "terminal_bench: FAILED: %s\n", why.c_str());
    std::exit(1);
}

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

// Looks every 20 us by default: the latencies are a few milliseconds.
bool wait_until(const std::function<bool()>& done, double limit_s, int every_us = 20) {
    Clock::time_point t0 = Clock::now();
    while (!done()) {
        if (seconds_since(t0) > limit_s) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(every_us));
    }
    return true;
}

// A flood's end is looked for once a millisecond, under 1 % of its time:
// looking every 20 us took a share of a small machine's cores from the
// terminal measured.
constexpr int kFloodLookUs = 1000;

// CPU time of all of a process's threads: the scheduler's own count in
// nanoseconds (/proc/PID/task/TID/schedstat), much finer than the clock
// ticks of /proc/PID/stat, which a few seconds at under 1 % cannot resolve.
// Wake-ups: the context switches of all its threads.
struct Usage {
    double cpu_s = 0;
    double switches = 0;
};

Usage usage(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    Usage u;
    if (!dir) return u;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + e->d_name;
        std::ifstream in(task + "/schedstat");
        double ns = 0;
        if (in >> ns) u.cpu_s += ns / 1e9;
        std::ifstream status(task + "/status");
        std::string key;
        double value = 0;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                if (status >> value) u.switches += value;
            }
        }
    }
    ::closedir(dir);
    return u;
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    Clock::time_point t0 = Clock::now();
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            t0 = Clock::now();
        } else {
            if (seconds_since(t0) > 60) fail("the line took nothing for a minute");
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void print_latency(const char* who, std::vector<double> v, std::size_t asked) {
    if (v.size() != asked)
        fail(std::string(who) + ": " + std::to_string(v.size()) + " of " + std::to_string(asked) +
             " samples");
    std::sort(v.begin(), v.end());
    const double p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)] * 1e6;
    std::printf("  %-26s %4zu of %4zu samples  median %7.0f us  p99 %7.0f us\n", who, v.size(),
                asked, median(v) * 1e6, p99);
}

std::string make_dir(const char* kind) {
    std::string templ = std::string("/tmp/") + kind + "-bench-XXXXXX";
    if (!::mkdtemp(templ.data())) fail("cannot make a folder in /tmp");
    return templ;
}

// ---------------------------------------------------------------------------
// VEXA in a forked child, read through process_vm_readv

// What the child tells once its host is up: where its pixels lie.
struct ChildReport {
    const uint8_t* framebuffer = nullptr;
    int stride = 0;
    const uint8_t* surface = nullptr;  // the SDL window's surface, or null
    int surface_pitch = 0;
    int surface_bytes_per_pixel = 0;
    int scale = 1;
    char pty[128] = {};
};

const char vexa_opening[] = "wait 300\nbutton OK\n";
const char vexa_capture[] =
    "menu File \"Echo to file...\"\n"
    "wait 200\n"
    "type \"CAPTURE.TXT\"\n"
    "button OK\n";

struct Child {
    std::string dir;
    pid_t pid = -1;
    int peer = -1;
    ChildReport report;

    void start(bool windowed) {
        dir = make_dir("vexa-latency");
        spit(dir + "/script.txt", std::string(vexa_opening) + vexa_capture + "await done\n" +
                                      "menu File \"Stop echo\"\nwait 200\n");
        int fds[2];
        if (::pipe(fds) != 0) fail("pipe");
        std::fflush(stdout);
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (windowed) ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            host::Config config;
            config.headless = !windowed;
            config.script = dir + "/script.txt";
            config.open_accessory = true;
            config.resource_dir = VEXA_BINARY_DIR;
            config.com[0] = {host::PortSpec::Kind::Pty, {}};
            int status = 1;
            try {
                host::host_init(config);
                ChildReport r;
                r.framebuffer = host::screen().data();
                r.stride = host::screen().stride();
                std::snprintf(r.pty, sizeof r.pty, "%s", host::bios_pty_path(0).c_str());
                for (Uint32 id = 1; windowed && id < 16 && !r.surface; ++id) {
                    if (SDL_Window* w = SDL_GetWindowFromID(id)) {
                        if (SDL_Surface* s = SDL_GetWindowSurface(w)) {
                            r.surface = static_cast<const uint8_t*>(s->pixels);
                            r.surface_pitch = s->pitch;
                            r.surface_bytes_per_pixel = s->format->BytesPerPixel;
                            r.scale = s->w / host::screen().width();
                        }
                    }
                }
                if (::write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) ::_exit(126);
                ::close(fds[1]);
                app_main();
            } catch (const host::QuitRequested& quit) {
                status = quit.status;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "vexa: %s\n", e.what());
            }
            host::host_shutdown();
            ::_exit(status);
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0 ||
            ::read(fds[0], &report, sizeof report) != static_cast<ssize_t>(sizeof report))
            fail("VEXA did not start: " + slurp(dir + "/stdout.txt"));
        ::close(fds[0]);
        if (windowed &&
            (!report.surface || report.scale < 1 || report.surface_bytes_per_pixel != 4))
            fail("no 32-bit surface of VEXA's SDL window to read");
        peer = ::open(report.pty, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (peer < 0) fail(std::string("cannot open ") + report.pty);
    }

    template <typename T>
    T peek(const T& in_child) const {
        T value{};
        iovec local{&value, sizeof value};
        iovec remote{const_cast<T*>(&in_child), sizeof value};
        if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(sizeof value))
            fail("cannot read VEXA's memory (process_vm_readv)");
        return value;
    }

    // The 16 pixel rows of the cell whose top left is (x, top) in the
    // framebuffer, as the glyph rows (bit 7 leftmost).
    std::array<uint8_t, 16> framebuffer_cell(int x, int top) const {
        uint8_t raw[16][2];
        iovec local[16], remote[16];
        for (int r = 0; r < 16; ++r) {
            local[r] = {raw[r], 2};
            remote[r] = {const_cast<uint8_t*>(report.framebuffer) +
                             static_cast<std::ptrdiff_t>(top + r) * report.stride + x / 8,
                         2};
        }
        if (::process_vm_readv(pid, local, 16, remote, 16, 0) != 32)
            fail("cannot read VEXA's framebuffer");
        std::array<uint8_t, 16> cell;
        const int s = x & 7;
        for (int r = 0; r < 16; ++r)
            cell[r] = static_cast<uint8_t>((raw[r][0] << s) | (raw[r][1] >> (8 - s)));
        return cell;
    }

    // The same cell as the SDL window's surface shows it (dark is set).
    std::array<uint8_t, 16> surface_cell(int x, int top) const {
        const int k = report.scale;
        const std::size_t row_bytes = static_cast<std::size_t>(8 * k * 4);
        std::vector<uint8_t> raw(16 * row_bytes);
        iovec local[16], remote[16];
        for (int r = 0; r < 16; ++r) {
            local[r] = {raw.data() + r * row_bytes, row_bytes};
            remote[r] = {const_cast<uint8_t*>(report.surface) +
                             static_cast<std::ptrdiff_t>((top + r) * k) * report.surface_pitch +
                             x * k * 4,
                         row_bytes};
        }
        if (::process_vm_readv(pid, local, 16, remote, 16, 0) != static_cast<ssize_t>(raw.size()))
            fail("cannot read VEXA's window surface");
        std::array<uint8_t, 16> cell{};
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 8; ++c) {
                const uint8_t* px =
                    raw.data() + r * row_bytes + static_cast<std::size_t>(c * k * 4);
                if (px[0] + px[1] + px[2] < 3 * 128) cell[r] |= static_cast<uint8_t>(0x80 >> c);
            }
        return cell;
    }

    void finish(bool windowed) {
        spit(dir + "/done", "go\n");
        if (windowed) {
            // The script stops the capture; SIGTERM then ends the window.
            sleep_ms(500);
            ::kill(pid, SIGTERM);
        }
        int status = 0;
        Clock::time_point t0 = Clock::now();
        while (::waitpid(pid, &status, WNOHANG) != pid) {
            if (seconds_since(t0) > 60) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                fail("VEXA did not end within a minute");
            }
            sleep_ms(10);
        }
        ::close(peer);
    }
};

// A pause of 2 to 21 ms between samples, by a fixed sequence: bytes that
// come at a steady pace would fall into step with the window's frames.
int gap_ms(int i) {
    return 2 + static_cast<int>((static_cast<unsigned>(i) * 2654435761u >> 16) % 20);
}

std::array<uint8_t, 16> glyph(char c) {
    std::array<uint8_t, 16> g;
    const host::SystemFont& f = host::system_font();
    for (int r = 0; r < 16; ++r) g[r] = f.glyphs[static_cast<unsigned char>(c)][r];
    return g;
}

// Where the next received character will be drawn, from VEXA's own state
// (read while it is idle): the cell's top left in screen pixels, and the
// column, counted from the window's left edge.
struct Spot {
    int x = 0, top = 0, col = 0;
};

// The spot, once VEXA has shown the current line (after a line end the
// window scrolls at its next display step).
bool spot_now(const Child& v, Spot& s) {
    const ViewState view = v.peek(view_state);
    const ScreenRing ring = v.peek(screen_ring);
    const int row = ring_span(view.first_line, ring.end, RING_SLOTS, 1) - 1;
    s.col = ring.cursor_col - view.first_col;
    s.x = view.work.x + s.col * view.cell_w;
    const int baseline = view.work.y - 1 + (row + 1) * view.cell_h;
    s.top = baseline - (host::system_font().ascent - 1);
    return row >= 0 && row < view.rows && s.col >= 0 && s.col < view.cols;
}

Spot next_spot(const Child& v) {
    Spot s;
    if (!wait_until([&] { return spot_now(v, s); }, 5))
        fail("the current line did not come into view within 5 s");
    return s;
}

// Waits until VEXA's capture runs (its script has started it).
void wait_for_capture(const Child& v) {
    if (!wait_until([&] { return v.peek(capture_active) == 1; }, 30))
        fail("VEXA's capture did not start");
    sleep_ms(300);
}

// Bytes at the peer, each drawn inside the visible columns: a line end
// comes before the window's edge. Times each until the framebuffer (and,
// with a window, the presented surface) shows its glyph.
void character_latency(Child& v, int samples, std::vector<double>& to_framebuffer,
                       std::vector<double>& to_surface) {
    const int cols = v.peek(view_state).cols;
    for (int i = 0; i < samples; ++i) {
        Spot s = next_spot(v);
        if (s.col >= std::min(cols - 1, 60)) {
            write_all(v.peer, "\r");  // untimed: the next sample waits for the new line
            if (!wait_until([&] { return next_spot(v).col == 0; }, 5))
                fail("a line end did not start a new line within 5 s");
            s = next_spot(v);
        }
        const char c = static_cast<char>('A' + i % 26);
        const std::array<uint8_t, 16> want = glyph(c);
        const bool surface = v.report.surface != nullptr;
        bool fb_seen = false, surface_seen = !surface;
        const Clock::time_point t0 = Clock::now();
        write_all(v.peer, std::string(1, c));
        const bool ok = wait_until(
            [&] {
                if (!fb_seen && v.framebuffer_cell(s.x, s.top) == want) {
                    fb_seen = true;
                    to_framebuffer.push_back(seconds_since(t0));
                }
                if (!surface_seen && v.surface_cell(s.x, s.top) == want) {
                    surface_seen = true;
                    to_surface.push_back(seconds_since(t0));
                }
                return fb_seen && surface_seen;
            },
            5);
        if (!ok)
            fail("sample " + std::to_string(i) + ": '" + std::string(1, c) + "' not " +
                 (fb_seen ? "presented" : "drawn") + " within 5 s");
        sleep_ms(gap_ms(i));
    }
}

// Each sample fills the capture's block (untimed, until VEXA holds 512
// bytes in it), then times one more byte until the block is in the file.
void capture_latency(Child& v, int samples, std::vector<double>& to_file) {
    const std::string path = v.dir + "/CAPTURE.TXT";
    const int cols = v.peek(view_state).cols;
    for (int i = 0; i < samples; ++i) {
        int need = TF_BLOCK - v.peek(transfer_file).position;
        std::string filler;
        int col = next_spot(v).col;
        while (need > 0) {
            if (col >= std::min(cols - 1, 60) && need >= 2) {
                filler += '\r';  // captured as CR LF
                need -= 2;
                col = 0;
            } else {
                filler += static_cast<char>('a' + col % 26);
                --need;
                ++col;
            }
        }
        write_all(v.peer, filler);
        if (!wait_until([&] { return v.peek(transfer_file).position == TF_BLOCK; }, 5))
            fail("capture sample " + std::to_string(i) + ": the block did not fill");
        const long before = file_size(path);
        // Any byte makes the full block go out; a line end where the line is
        // at the window's edge.
        const char* timed = col >= std::min(cols - 1, 60) ? "\r" : "z";
        const Clock::time_point t0 = Clock::now();
        write_all(v.peer, timed);
        if (!wait_until([&] { return file_size(path) >= before + TF_BLOCK; }, 5))
            fail("capture sample " + std::to_string(i) + ": the block not in the file within 5 s");
        to_file.push_back(seconds_since(t0));
        sleep_ms(2);
    }
}

// ---------------------------------------------------------------------------
// The vexa binary

struct Vexa {
    std::string dir;
    pid_t pid = -1;
    int peer = -1;

    // windowed: an SDL window on SDL's dummy video driver instead of
    // headless (the script does not end such a run; SIGTERM does), or on
    // the X display x_display when one is named.
    // open: the accessory's window is opened at start-up.
    void start(const std::string& script, bool windowed, bool open = true,
               const std::string& x_display = "") {
        dir = make_dir("vexa");
        spit(dir + "/script.txt", script);
        std::vector<std::string> args = {
            VEXA_BINARY_DIR "/vexa", "--script", dir + "/script.txt", "--com1", "pty", "--rsc-dir",
            VEXA_BINARY_DIR};
        if (open) args.insert(args.begin() + 1, "--open");
        if (!windowed) args.insert(args.begin() + 1, "--headless");
        std::fflush(stdout);
        pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            if (windowed) ::setenv("SDL_VIDEODRIVER", x_display.empty() ? "dummy" : "x11", 1);
            if (!x_display.empty()) ::setenv("DISPLAY", x_display.c_str(), 1);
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
            fail("vexa did not start: " + slurp(dir + "/stdout.txt"));
        peer = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (peer < 0) fail("cannot open " + path);
    }
    void release(const std::string& name) const { spit(dir + "/" + name, "go\n"); }
    void finish() {
        if (peer >= 0) ::close(peer);
        peer = -1;
        int status = -1;
        Clock::time_point t0 = Clock::now();
        while (seconds_since(t0) < 60) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return;
            sleep_ms(10);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        fail("vexa did not end within a minute");
    }
};

struct Flood {
    double seconds = 0;
    double cpu = 0;  // CPU seconds the terminal used meanwhile
};

Flood vexa_flood(const std::string& flood, bool windowed) {
    Flood r;
    Vexa v;
    v.start(std::string(vexa_opening) + vexa_capture + "await done\n" +
                "menu File \"Stop echo\"\nwait 200\n",
            windowed);
    const std::string path = v.dir + "/CAPTURE.TXT";
    if (!wait_until([&] { return file_size(path) >= 0; }, 30)) fail("vexa's capture did not start");
    sleep_ms(500);
    const std::string expected = captured_form(flood);
    const long whole_blocks = static_cast<long>(expected.size() / 512 * 512);
    const double cpu0 = usage(v.pid).cpu_s;
    Clock::time_point t0 = Clock::now();
    std::thread writer([&] { write_all(v.peer, flood); });
    const bool landed =
        wait_until([&] { return file_size(path) >= whole_blocks; }, 300, kFloodLookUs);
    r.seconds = seconds_since(t0);
    r.cpu = usage(v.pid).cpu_s - cpu0;
    writer.join();
    if (!landed) fail("the flood did not reach vexa's capture file within 300 s");
    v.release("done");
    if (windowed) {
        // The script stops the capture, which writes the last block.
        if (!wait_until([&] { return file_size(path) >= static_cast<long>(expected.size()); }, 30))
            fail("vexa's capture did not end");
        ::kill(v.pid, SIGTERM);
    }
    v.finish();
    if (slurp(path) != expected) fail("vexa's capture file is not byte-exact");
    return r;
}

// A terminal program reading a pseudo-terminal of its own, whose master is
// the feed; what it writes to its terminal is read and dropped.
struct Other {
    std::string dir;
    pid_t pid = -1;
    int console = -1;
    int feed = -1;
    std::thread drain;
    std::atomic<bool> stop{false};

    std::string out() const { return dir + "/out.txt"; }

    // picocom: true; cat: false.
    void start(bool picocom) {
        dir = make_dir(picocom ? "picocom" : "cat");
        int slave;
        char name[256];
        if (::openpty(&feed, &slave, name, nullptr, nullptr) != 0) fail("openpty");
        termios t;
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);  // the program opens it by name
        const std::string log = out();
        const std::string line = name;
        std::fflush(stdout);
        pid = ::forkpty(&console, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (picocom) {
                ::execlp("picocom", "picocom", "-q", "-b", "9600", "--logfile", log.c_str(),
                         line.c_str(), static_cast<char*>(nullptr));
            } else {
                const int in = ::open(line.c_str(), O_RDONLY | O_NOCTTY);
                const int to = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (in < 0 || to < 0) ::_exit(127);
                ::dup2(in, 0);
                ::dup2(to, 1);
                ::execlp("cat", "cat", static_cast<char*>(nullptr));
            }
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
        if (!wait_until([&] { return file_size(out()) >= 0; }, 10))
            fail(std::string(picocom ? "picocom" : "cat") + " did not start");
        sleep_ms(500);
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

bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

void picocom_latency(int samples, std::vector<double>& lat) {
    Other p;
    p.start(true);
    for (int i = 0; i < samples; ++i) {
        const long before = file_size(p.out());
        const Clock::time_point t0 = Clock::now();
        write_all(p.feed, std::string(1, static_cast<char>('A' + i % 26)));
        if (!wait_until([&] { return file_size(p.out()) > before; }, 5))
            fail("picocom sample " + std::to_string(i) + " not in its log within 5 s");
        lat.push_back(seconds_since(t0));
        sleep_ms(gap_ms(i));
    }
    p.finish();
}

Flood other_flood(const std::string& flood, bool picocom) {
    Flood r;
    Other p;
    p.start(picocom);
    const char* who = picocom ? "picocom" : "cat";
    const double cpu0 = usage(p.pid).cpu_s;
    Clock::time_point t0 = Clock::now();
    std::thread writer([&] { write_all(p.feed, flood); });
    const bool landed = wait_until(
        [&] { return file_size(p.out()) >= static_cast<long>(flood.size()); }, 300, kFloodLookUs);
    r.seconds = seconds_since(t0);
    r.cpu = usage(p.pid).cpu_s - cpu0;
    writer.join();
    if (!landed) fail(std::string("the flood did not reach ") + who + "'s file within 300 s");
    sleep_ms(200);
    p.finish();
    if (slurp(p.out()) != flood) fail(std::string(who) + "'s file is not byte-exact");
    return r;
}

// ---------------------------------------------------------------------------
// Sections

void latency_section(int samples, int capture_samples, bool picocom) {
    std::printf("Latency from a byte written by the peer:\n");
    std::vector<double> fb, surface, capture, sdl_fb, log;
    {
        Child v;
        v.start(false);
        wait_for_capture(v);
        character_latency(v, samples, fb, surface);
        capture_latency(v, capture_samples, capture);
        v.finish(false);
    }
    print_latency("VEXA to framebuffer", fb, static_cast<std::size_t>(samples));
    print_latency("VEXA to capture file", capture, static_cast<std::size_t>(capture_samples));
    {
        Child v;
        v.start(true);
        wait_for_capture(v);
        character_latency(v, samples, sdl_fb, surface);
        v.finish(true);
    }
    print_latency("VEXA SDL to framebuffer", sdl_fb, static_cast<std::size_t>(samples));
    print_latency("VEXA SDL to presented frame", surface, static_cast<std::size_t>(samples));
    if (picocom) {
        picocom_latency(samples, log);
        print_latency("picocom to its log", log, static_cast<std::size_t>(samples));
    }
}

void print_flood(const char* who, const Flood& f, std::size_t bytes) {
    std::printf("  %-9s %7.2f s  %7.2f MB/s  %5.1f ns of CPU per byte  byte-exact\n", who,
                f.seconds, static_cast<double>(bytes) / f.seconds / 1e6,
                f.cpu * 1e9 / static_cast<double>(bytes));
}

// The machine's pace drifts from one second to the next, and a flood lasts a
// fraction of one: VEXA and cat take turns, each pair a sample of the ratio.
void flood_section(std::size_t flood_bytes, int rounds, bool picocom) {
    const std::string flood = make_flood(flood_bytes);
    std::printf(
        "Flood of %zu bytes (CR, LF and CR LF line ends) until all is in the file, VEXA\n"
        "(headless) and cat by turns, %d rounds (VEXA SDL: in an SDL window on SDL's dummy\n"
        "video driver, not headless):\n",
        flood.size(), rounds);
    std::vector<double> ratios, vexa_rates, cat_rates;
    for (int i = 0; i < rounds; ++i) {
        const Flood fv = vexa_flood(flood, false);
        print_flood("VEXA", fv, flood.size());
        const Flood fc = other_flood(flood, false);
        print_flood("cat", fc, flood.size());
        ratios.push_back(fc.seconds / fv.seconds);
        vexa_rates.push_back(static_cast<double>(flood.size()) / fv.seconds / 1e6);
        cat_rates.push_back(static_cast<double>(flood.size()) / fc.seconds / 1e6);
    }
    std::printf("  VEXA's rate over cat's, round by round:");
    for (double r : ratios) std::printf(" %.2f", r);
    std::printf("\n  median of %zu rounds: %.2f (VEXA %.1f MB/s, cat %.1f MB/s)\n", ratios.size(),
                median(ratios), median(vexa_rates), median(cat_rates));
    const Flood fw = vexa_flood(flood, true);
    print_flood("VEXA SDL", fw, flood.size());
    if (picocom) {
        const Flood fp = other_flood(flood, true);
        print_flood("picocom", fp, flood.size());
        std::printf("  VEXA's median rate is %.2f times picocom's\n",
                    median(vexa_rates) / (static_cast<double>(flood.size()) / fp.seconds / 1e6));
    }
}

void print_idle(const char* who, pid_t pid, int seconds) {
    const Usage before = usage(pid);
    sleep_ms(seconds * 1000);
    const Usage after = usage(pid);
    std::printf("  %-30s %6.3f %% of a core  %7.1f wake-ups a second\n", who,
                100 * (after.cpu_s - before.cpu_s) / seconds,
                (after.switches - before.switches) / seconds);
}

// The script holds with a plain wait (an await line would look for its file
// every few milliseconds, which is the harness's cost, not the program's);
// SIGTERM ends the run.
void vexa_idle(const char* who, int seconds, bool windowed, bool open,
               const std::string& x_display = "") {
    Vexa v;
    v.start(std::string(open ? vexa_opening : "") + "wait " +
                std::to_string(seconds * 1000 + 60000) + "\n",
            windowed, open, x_display);
    sleep_ms(1500);
    print_idle(who, v.pid, seconds);
    ::kill(v.pid, SIGTERM);
    v.finish();
}

void idle_section(int seconds, bool picocom) {
    std::printf("Idle for %d s:\n", seconds);
    vexa_idle("VEXA talk mode", seconds, false, true);
    vexa_idle("VEXA SDL talk mode", seconds, true, true);
    vexa_idle("VEXA SDL window closed", seconds, true, false);
    if (installed("Xvfb")) {
        smoke::VirtualDisplay x;
        if (!x.start(1024, 768)) fail("Xvfb did not start");
        vexa_idle("VEXA X11 talk mode", seconds, true, true, x.name());
        vexa_idle("VEXA X11 window closed", seconds, true, false, x.name());
    } else {
        std::printf("  (no Xvfb: the window on X11 is not measured)\n");
    }
    if (picocom) {
        Other p;
        p.start(true);
        print_idle("picocom", p.pid, seconds);
        p.finish();
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, flood_only = false, idle_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--flood") == 0) {
            flood_only = true;
        } else if (std::strcmp(argv[i], "--idle") == 0) {
            idle_only = true;
        } else {
            std::fprintf(stderr, "usage: terminal_bench [--quick] [--flood | --idle]\n");
            return 2;
        }
    }
    const bool all = !flood_only && !idle_only;
    const bool picocom = installed("picocom");
    if (!picocom) std::printf("picocom not found: install it with scripts/deps.sh --bench\n");
    if (all) latency_section(quick ? 40 : 400, quick ? 3 : 50, picocom);
    if (all || flood_only) flood_section(quick ? 2u << 20 : 20u << 20, quick ? 1 : 9, picocom);
    if (all || idle_only) idle_section(quick ? 1 : 10, picocom);
    return 0;
}
