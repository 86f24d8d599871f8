// VEXA beside a plain `cat`, picocom and tio on the same feed, in one run:
//
//   latency   from a byte written by the peer to
//               - its glyph in VEXA's framebuffer (the cell's pixels read
//                 out of the running program's memory), headless and in a
//                 window on a virtual X display (Xvfb),
//               - its glyph in the X server's copy of that window (read back
//                 with XGetImage from a connection of the benchmark's own:
//                 what a screen without a compositor would show),
//               - the capture file (the byte that makes the capture write
//                 its full 512-byte block, to that block in the file),
//               - picocom's log;
//             isolated bytes, and the last byte of a 4 KB burst of lines;
//             each is a sample: median, quartiles and p99
//   flood     20 MB of printable text with CR, LF and CR LF line ends,
//             written by another process, until it is all in the file each
//             terminal writes (VEXA's capture, cat's output, picocom's log,
//             what tio shows on its terminal), on two feeds:
//               direct  the writer writes the pseudo-terminal end paired
//                       with the one the terminal reads
//               socat   the writer writes one pseudo-terminal of a socat
//                       pair and the terminal opens the other as a device,
//                       so every terminal reads a slave, fed in the chunks
//                       and gaps socat delivers, as a device's driver does;
//             the terminals by turns, each round for each: rate, its ratio
//             to cat's in the same round, CPU per byte, reads per MB;
//             median and range over the rounds
//   paced     1 kB/s and 11.5 kB/s (115200 baud) through the socat pair, a
//             chunk every 10 ms: CPU (all threads) and wake-ups a second of
//             VEXA headless, VEXA in an X window, picocom, tio and cat
//   idle      CPU and wake-ups per second of VEXA idle in talk mode
//             (headless and in an SDL window), with the window closed, both
//             again on Xvfb, and of picocom
//
// For the latency VEXA runs as a child of this process, forked without exec:
// the same program and host as the vexa binary, built into the benchmark, so
// its memory lies at the same addresses here and can be read with
// process_vm_readv without asking it anything (no call recording). The
// other sections run the vexa binary itself.
//
// Exits non-zero (with the reason) when a sample times out, a file is not
// byte-exact or a run cannot start. Every section says how many samples it
// took.
//
// Usage: terminal_bench [--quick] [--rounds N] [--latency] [--flood] [--paced] [--idle]
//          --quick: a few samples, one round of a 2 MB flood, 1 s paced and idle;
//          --rounds N: flood rounds (default 5);
//          a section's name runs that section (several may be named; none: all)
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
#include <time.h>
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
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/raw_pty.h"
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

// After the program's headers: Xlib's macros (None, Status) would rename their words.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

// Every process the benchmark starts, so that a failure leaves none behind.
std::vector<pid_t> started;
std::unique_ptr<smoke::VirtualDisplay> x_server;

void forget(pid_t pid) {
    started.erase(std::remove(started.begin(), started.end(), pid), started.end());
}

[[noreturn]] void fail(const std::string& why) {
    std::fflush(stdout);
    std::fprintf(stderr, "terminal_bench: FAILED: %s\n", why.c_str());
    for (pid_t pid : started) ::kill(pid, SIGKILL);
    x_server.reset();
    std::_Exit(1);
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

// Waits for a process the benchmark started to end, by force after a minute.
void reap(pid_t pid, const std::string& who) {
    int status = 0;
    Clock::time_point t0 = Clock::now();
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (seconds_since(t0) > 60) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            forget(pid);
            fail(who + " did not end within a minute");
        }
        sleep_ms(5);
    }
    forget(pid);
}

// CPU time of all of a process's threads: the scheduler's own count in
// nanoseconds (/proc/PID/task/TID/schedstat), much finer than the clock
// ticks of /proc/PID/stat, which a few seconds at under 1 % cannot resolve.
// Wake-ups: the context switches, voluntary and not, of all its threads.
// Reads: the read system calls of the whole process (/proc/PID/io).
struct Usage {
    double cpu_s = 0;
    double switches = 0;
    double reads = 0;
};

Usage usage(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string tasks = proc + "/task";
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
    std::ifstream io(proc + "/io");
    std::string key;
    double value = 0;
    while (io >> key >> value)
        if (key == "syscr:") u.reads = value;
    return u;
}

Usage operator-(const Usage& a, const Usage& b) {
    return {a.cpu_s - b.cpu_s, a.switches - b.switches, a.reads - b.reads};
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

// The value below which the share q of v lies (nearest rank).
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

void print_latency(const char* who, std::vector<double> v, std::size_t asked) {
    if (v.size() != asked)
        fail(std::string(who) + ": " + std::to_string(v.size()) + " of " + std::to_string(asked) +
             " samples");
    std::printf(
        "  %-34s %4zu of %4zu samples  median %6.0f us  quartiles %6.0f-%6.0f us  p99 %6.0f us\n",
        who, v.size(), asked, median(v) * 1e6, quantile(v, 0.25) * 1e6, quantile(v, 0.75) * 1e6,
        quantile(v, 0.99) * 1e6);
}

std::string make_dir(const char* kind) {
    std::string templ = std::string("/tmp/") + kind + "-bench-XXXXXX";
    if (!::mkdtemp(templ.data())) fail("cannot make a folder in /tmp");
    return templ;
}

bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// ---------------------------------------------------------------------------
// A window's cells as the X server holds them

// A connection of the benchmark's own to the virtual display: finds the
// window of a process (its _NET_WM_PID) and reads cells of it back.
class XCells {
public:
    ~XCells() {
        if (display_) XCloseDisplay(display_);
    }

    // Waits until the process has a mapped window on the display, and works
    // out where the screen lies in it: at the largest whole zoom that fits,
    // centred, as the window draws it.
    void attach(const std::string& name, pid_t pid, int screen_w, int screen_h) {
        display_ = XOpenDisplay(name.c_str());
        if (!display_) fail("cannot open the X display " + name);
        const Atom wm_pid = XInternAtom(display_, "_NET_WM_PID", False);
        if (!wait_until([&] { return find(pid, wm_pid); }, 30, 10000))
            fail("VEXA's window did not appear on the X display within 30 s");
        XWindowAttributes a;
        XGetWindowAttributes(display_, window_, &a);
        scale_ = std::max(1, std::min(a.width / screen_w, a.height / screen_h));
        left_ = (a.width - screen_w * scale_) / 2;
        top_ = (a.height - screen_h * scale_) / 2;
        if (a.depth != 24) fail("the X window is not 24 bits deep");
    }

    // The 16 pixel rows of the screen's cell whose top left is (x, top), as
    // the glyph rows (bit 7 leftmost, dark is set), the middle of each
    // zoomed pixel looked at.
    std::array<uint8_t, 16> cell(int x, int top) const {
        const int k = scale_;
        XImage* image = XGetImage(display_, window_, left_ + x * k, top_ + top * k,
                                  static_cast<unsigned>(8 * k), static_cast<unsigned>(16 * k),
                                  AllPlanes, ZPixmap);
        if (!image) fail("cannot read VEXA's X window back");
        std::array<uint8_t, 16> out{};
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 8; ++c) {
                const unsigned long p = XGetPixel(image, c * k + k / 2, r * k + k / 2);
                const unsigned long sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                if (sum < 3 * 128) out[r] |= static_cast<uint8_t>(0x80 >> c);
            }
        XDestroyImage(image);
        return out;
    }

private:
    bool find(pid_t pid, Atom wm_pid) {
        Window root_back, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root_back, &parent, &children, &n))
            return false;
        bool found = false;
        for (unsigned i = 0; i < n && !found; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) == Success &&
                data && items == 1) {
                XWindowAttributes a;
                if (static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid &&
                    XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) {
                    window_ = children[i];
                    found = true;
                }
            }
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return found;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    int scale_ = 1, left_ = 0, top_ = 0;
};

// ---------------------------------------------------------------------------
// VEXA in a forked child, read through process_vm_readv

// What the child tells once its host is up: where its pixels lie.
struct ChildReport {
    const uint8_t* framebuffer = nullptr;
    int stride = 0;
    int width = 0, height = 0;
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
    bool windowed = false;
    XCells x;  // with a window: the X server's copy of it

    // x_display: a window on that X display; empty: headless.
    void start(const std::string& x_display) {
        windowed = !x_display.empty();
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
            if (windowed) {
                ::setenv("SDL_VIDEODRIVER", "x11", 1);
                ::setenv("DISPLAY", x_display.c_str(), 1);
            }
            host::Config config;
            config.headless = !windowed;
            config.script = dir + "/script.txt";
            config.open_accessory = true;
            config.resource_dir = VEXA_BINARY_DIR;
            config.com[0] = {host::PortSpec::Kind::Pty, {}};
            int status = 1;
            // A quit ends this process through exit(), which runs the
            // benchmark's own destructors too: its handle on the parent's
            // Xvfb must not end that server.
            (void)x_server.release();
            started.clear();
            try {
                host::host_init(config);
                ChildReport r;
                r.framebuffer = host::screen().data();
                r.stride = host::screen().stride();
                r.width = host::screen().width();
                r.height = host::screen().height();
                std::snprintf(r.pty, sizeof r.pty, "%s", host::bios_pty_path(0).c_str());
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
        started.push_back(pid);
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0 ||
            ::read(fds[0], &report, sizeof report) != static_cast<ssize_t>(sizeof report))
            fail("VEXA did not start: " + slurp(dir + "/stdout.txt"));
        ::close(fds[0]);
        peer = ::open(report.pty, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (peer < 0) fail(std::string("cannot open ") + report.pty);
        if (windowed) x.attach(x_display, pid, report.width, report.height);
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

    void finish() {
        spit(dir + "/done", "go\n");
        if (windowed) {
            // The script stops the capture; SIGTERM then ends the window.
            sleep_ms(500);
            ::kill(pid, SIGTERM);
        }
        reap(pid, "VEXA");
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

// A cell of the window: its top left in screen pixels, and the column and
// row, counted from the window's left edge and top row.
struct Spot {
    int x = 0, top = 0, col = 0, row = 0;
};

Spot spot_at(const ViewState& view, int row, int col) {
    Spot s;
    s.row = row;
    s.col = col;
    s.x = view.work.x + col * view.cell_w;
    const int baseline = view.work.y - 1 + (row + 1) * view.cell_h;
    s.top = baseline - (host::system_font().ascent - 1);
    return s;
}

// Where the next received character will be drawn, once VEXA has shown the
// current line (after a line end the window scrolls at its next display
// step), from VEXA's own state.
bool spot_now(const Child& v, Spot& s) {
    const ViewState view = v.peek(view_state);
    const ScreenRing ring = v.peek(screen_ring);
    const int row = ring_span(view.first_line, ring.end, RING_SLOTS, 1) - 1;
    s = spot_at(view, row, ring.cursor_col - view.first_col);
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

// Writes bytes at the peer and times until the cell shows want: in the
// framebuffer, and with a window in the X server's copy of it too.
void time_glyph(Child& v, const std::string& bytes, const Spot& s, char c,
                std::vector<double>& to_framebuffer, std::vector<double>& to_x,
                const std::string& sample) {
    const std::array<uint8_t, 16> want = glyph(c);
    bool fb_seen = false, x_seen = !v.windowed;
    const Clock::time_point t0 = Clock::now();
    write_all(v.peer, bytes);
    const bool ok = wait_until(
        [&] {
            if (!fb_seen && v.framebuffer_cell(s.x, s.top) == want) {
                fb_seen = true;
                to_framebuffer.push_back(seconds_since(t0));
            }
            if (!x_seen && v.x.cell(s.x, s.top) == want) {
                x_seen = true;
                to_x.push_back(seconds_since(t0));
            }
            return fb_seen && x_seen;
        },
        5);
    if (!ok)
        fail(sample + ": '" + std::string(1, c) + "' not " +
             (fb_seen ? "in the X window" : "drawn") + " within 5 s");
}

// Isolated bytes at the peer, each drawn inside the visible columns: a line
// end comes before the window's edge.
void character_latency(Child& v, int samples, std::vector<double>& to_framebuffer,
                       std::vector<double>& to_x) {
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
        time_glyph(v, std::string(1, c), s, c, to_framebuffer, to_x, "sample " + std::to_string(i));
        sleep_ms(gap_ms(i));
    }
}

// A burst of 80 lines of 50 letters, more than the window holds, then a last
// line whose final character is timed where it lands: the bottom row, the
// window scrolled by the whole burst. The final character changes from one
// sample to the next and is never one of the lines' letters, so no earlier
// picture matches it.
void burst_latency(Child& v, int samples, std::vector<double>& to_framebuffer,
                   std::vector<double>& to_x) {
    for (int i = 0; i < samples; ++i) {
        const ViewState view = v.peek(view_state);
        // The last line's length: 5 and up, the character after it still in view.
        const int last = 5 + i % std::max(1, view.cols - 6);
        const char c = static_cast<char>('A' + i % 26);
        std::string burst;
        for (int line = 0; line < 80; ++line) burst += std::string(50, 'a' + line % 26) + "\r";
        burst += std::string(last - 1, 'x') + c;
        const Spot s = spot_at(view, view.rows - 1, last - 1 - view.first_col);
        time_glyph(v, burst, s, c, to_framebuffer, to_x, "burst " + std::to_string(i));
        // The prediction checked: the line the burst ended on is the bottom
        // row, and the next character goes right after the timed one.
        Spot after;
        if (!wait_until(
                [&] { return spot_now(v, after) && after.row == s.row && after.col == s.col + 1; },
                5))
            fail("burst " + std::to_string(i) + " ended at row " + std::to_string(after.row) +
                 " column " + std::to_string(after.col) + ", not at row " + std::to_string(s.row) +
                 " column " + std::to_string(s.col + 1));
        write_all(v.peer, "\r");
        sleep_ms(gap_ms(i) + 20);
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
// The feed: another process writes the bytes

// A socat pair of pseudo-terminals: bytes written to `in` come out of `dev`,
// in whatever chunks socat reads and writes, as a device's driver hands a
// terminal what its line brought.
struct SocatPair {
    std::string dir, in, dev;
    pid_t pid = -1;

    void start() {
        dir = make_dir("socat");
        in = dir + "/in";
        dev = dir + "/dev";
        const std::string a = "pty,raw,echo=0,link=" + in, b = "pty,raw,echo=0,link=" + dev;
        std::fflush(stdout);
        pid = ::fork();
        if (pid == 0) {
            ::execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        started.push_back(pid);
        if (!wait_until([&] { return file_size(in) >= 0 && file_size(dev) >= 0; }, 10, 1000))
            fail("socat made no pair of pseudo-terminals within 10 s");
    }
    void finish() {
        ::kill(pid, SIGTERM);
        reap(pid, "socat");
        ::unlink(in.c_str());
        ::unlink(dev.c_str());
        ::rmdir(dir.c_str());
    }
};

// A process of its own that writes the bytes to a pseudo-terminal once told
// to go: all at once, or paced, a chunk every 10 ms. It holds the line open
// until told to end, so the terminal never sees it hang up.
struct Writer {
    pid_t pid = -1;
    int control = -1;  // a byte: go; closed: end
    int report = -1;   // a byte from the writer: all written

    // fd: the end to write, or -1 to open path.
    void start(int fd, const std::string& path, const std::string& bytes, int bytes_per_s) {
        int fds[2], back[2];
        if (::pipe(fds) != 0 || ::pipe(back) != 0) fail("pipe");
        std::fflush(stdout);
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[1]);
            ::close(back[0]);
            int out = fd >= 0 ? fd : ::open(path.c_str(), O_WRONLY | O_NOCTTY);
            if (out < 0) ::_exit(2);
            ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) | O_NONBLOCK);
            char go;
            if (::read(fds[0], &go, 1) != 1) ::_exit(0);
            const std::size_t chunk =
                bytes_per_s > 0 ? std::max<std::size_t>(1, bytes_per_s / 100) : bytes.size();
            timespec next;
            ::clock_gettime(CLOCK_MONOTONIC, &next);
            for (std::size_t done = 0; done < bytes.size();) {
                const std::size_t end = std::min(bytes.size(), done + chunk);
                while (done < end) {
                    const ssize_t n = ::write(out, bytes.data() + done, end - done);
                    if (n > 0) {
                        done += static_cast<std::size_t>(n);
                    } else {
                        pollfd p{out, POLLOUT, 0};
                        if (::poll(&p, 1, 60000) <= 0) ::_exit(3);
                    }
                }
                if (bytes_per_s > 0) {
                    next.tv_nsec += 10000000;
                    if (next.tv_nsec >= 1000000000) {
                        next.tv_nsec -= 1000000000;
                        ++next.tv_sec;
                    }
                    ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                }
            }
            if (::write(back[1], "d", 1) != 1) ::_exit(4);
            while (::read(fds[0], &go, 1) > 0) {
            }
            ::_exit(0);
        }
        started.push_back(pid);
        ::close(fds[0]);
        ::close(back[1]);
        control = fds[1];
        report = back[0];
        ::fcntl(report, F_SETFL, ::fcntl(report, F_GETFL) | O_NONBLOCK);
    }
    void go() const {
        if (::write(control, "g", 1) != 1) fail("the writer did not take its go");
    }
    // Whether every byte has been written (looked at without waiting).
    bool sent() {
        char d;
        if (!done && ::read(report, &d, 1) == 1) done = true;
        return done;
    }
    void finish() {
        ::close(control);
        ::close(report);
        reap(pid, "the writer");
    }

private:
    bool done = false;
};

enum class Feed { Direct, Socat };
const char* feed_name(Feed f) { return f == Feed::Direct ? "direct" : "socat"; }

// ---------------------------------------------------------------------------
// The terminals

enum class Term { Vexa, VexaX11, Cat, Picocom, Tio };

const char* term_name(Term t) {
    switch (t) {
        case Term::Vexa: return "VEXA";
        case Term::VexaX11: return "VEXA X11";
        case Term::Cat: return "cat";
        case Term::Picocom: return "picocom";
        case Term::Tio: return "tio";
    }
    return "?";
}

// The vexa binary. windowed: an SDL window instead of headless (the script
// does not end such a run; SIGTERM does), on SDL's dummy video driver or on
// the X display x_display when one is named. open: the accessory's window
// is opened at start-up. device: the line for COM1, or empty for a
// pseudo-terminal of its own, whose other side becomes peer.
struct Vexa {
    std::string dir;
    pid_t pid = -1;
    int peer = -1;

    void start(const std::string& script, bool windowed, bool open = true,
               const std::string& x_display = "", const std::string& device = "") {
        dir = make_dir("vexa");
        spit(dir + "/script.txt", script);
        std::vector<std::string> args = {
            VEXA_BINARY_DIR "/vexa",         "--script",  dir + "/script.txt", "--com1",
            device.empty() ? "pty" : device, "--rsc-dir", VEXA_BINARY_DIR};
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
        started.push_back(pid);
        const std::string marker = device.empty() ? "COM1: pseudo-terminal " : "COM1: ";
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
                30, 1000))
            fail("vexa did not start: " + slurp(dir + "/stdout.txt"));
        if (!device.empty()) return;
        peer = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (peer < 0) fail("cannot open " + path);
    }
    void release(const std::string& name) const { spit(dir + "/" + name, "go\n"); }
    void finish() {
        if (peer >= 0) ::close(peer);
        peer = -1;
        reap(pid, "vexa");
    }
};

// cat, picocom or tio on a pseudo-terminal: device, or one of its own whose
// master becomes feed. What it writes to its own terminal is read: kept for
// tio, which shows the bytes there and writes its log only in blocks, and
// dropped for the others, which write a file.
struct Other {
    Term who = Term::Cat;
    std::string dir;
    pid_t pid = -1;
    int console = -1;
    int feed = -1;
    std::thread drain;
    std::atomic<bool> stop{false};
    std::atomic<long> shown{0};
    std::string screen;
    std::mutex screen_lock;

    std::string out() const { return dir + "/out.txt"; }
    long landed() { return who == Term::Tio ? shown.load() : file_size(out()); }
    std::string result() {
        if (who != Term::Tio) return slurp(out());
        std::lock_guard<std::mutex> hold(screen_lock);
        return screen;
    }

    void start(Term kind, const std::string& device = "") {
        who = kind;
        dir = make_dir(term_name(kind));
        std::string line = device;
        if (line.empty()) {
            if (!bench::open_raw_pty(feed, line)) fail("openpty");
            ::fcntl(feed, F_SETFL, ::fcntl(feed, F_GETFL) | O_NONBLOCK);
        }
        const std::string log = out();
        std::fflush(stdout);
        pid = ::forkpty(&console, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (who == Term::Picocom) {
                ::execlp("picocom", "picocom", "-q", "-b", "9600", "--logfile", log.c_str(),
                         line.c_str(), static_cast<char*>(nullptr));
            } else if (who == Term::Tio) {
                ::execlp("tio", "tio", "--mute", "-b", "9600", line.c_str(),
                         static_cast<char*>(nullptr));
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
        started.push_back(pid);
        if (who == Term::Tio) spit(log, "");
        drain = std::thread([this] {
            std::vector<char> buf(65536);
            while (!stop) {
                pollfd p{console, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = ::read(console, buf.data(), buf.size());
                if (n <= 0) break;
                if (who == Term::Tio) {
                    std::lock_guard<std::mutex> hold(screen_lock);
                    screen.append(buf.data(), static_cast<std::size_t>(n));
                    shown = static_cast<long>(screen.size());
                }
            }
        });
        if (!wait_until([&] { return file_size(out()) >= 0; }, 10, 1000))
            fail(std::string(term_name(who)) + " did not start");
        sleep_ms(500);
    }
    void finish() {
        ::kill(pid, SIGTERM);
        reap(pid, term_name(who));
        stop = true;
        drain.join();
        ::close(console);
        if (feed >= 0) ::close(feed);
    }
};

// One terminal on one feed, from start to the check of its bytes.
struct Outcome {
    double seconds = 0;
    Usage used;  // the terminal's, meanwhile
};

// Runs who on the feed while the writer sends bytes (paced, or all at once
// when bytes_per_s is 0) until all of them are where the terminal puts
// them; x_display for VEXA X11. Fails unless they are byte-exact.
Outcome run_terminal(Term who, Feed feed, const std::string& bytes, int bytes_per_s,
                     const std::string& x_display) {
    SocatPair pair;
    if (feed == Feed::Socat) pair.start();
    const std::string device = feed == Feed::Socat ? pair.dev : "";
    const double limit =
        300 + (bytes_per_s > 0 ? static_cast<double>(bytes.size()) / bytes_per_s : 0);
    Outcome r;
    Writer w;
    if (who == Term::Vexa || who == Term::VexaX11) {
        const bool windowed = who == Term::VexaX11;
        Vexa v;
        v.start(std::string(vexa_opening) + vexa_capture + "await done\n" +
                    "menu File \"Stop echo\"\nwait 200\n",
                windowed, true, x_display, device);
        const std::string path = v.dir + "/CAPTURE.TXT";
        if (!wait_until([&] { return file_size(path) >= 0; }, 30, 1000))
            fail("vexa's capture did not start");
        sleep_ms(500);
        const std::string expected = captured_form(bytes);
        const long whole_blocks = static_cast<long>(expected.size() / 512 * 512);
        w.start(v.peer, pair.in, bytes, bytes_per_s);
        const Usage u0 = usage(v.pid);
        const Clock::time_point t0 = Clock::now();
        w.go();
        const bool landed = wait_until([&] { return w.sent() && file_size(path) >= whole_blocks; },
                                       limit, kFloodLookUs);
        r.seconds = seconds_since(t0);
        r.used = usage(v.pid) - u0;
        if (!landed)
            fail(std::string("the bytes did not reach ") + term_name(who) + "'s capture file");
        v.release("done");
        // The script stops the capture, which writes the last block.
        if (!wait_until([&] { return file_size(path) >= static_cast<long>(expected.size()); }, 30,
                        1000))
            fail("vexa's capture did not end");
        if (windowed) ::kill(v.pid, SIGTERM);
        v.finish();
        w.finish();
        if (slurp(path) != expected)
            fail(std::string(term_name(who)) + "'s capture file is not byte-exact");
    } else {
        Other o;
        o.start(who, device);
        w.start(o.feed, pair.in, bytes, bytes_per_s);
        const Usage u0 = usage(o.pid);
        const Clock::time_point t0 = Clock::now();
        w.go();
        const bool landed =
            wait_until([&] { return w.sent() && o.landed() >= static_cast<long>(bytes.size()); },
                       limit, kFloodLookUs);
        r.seconds = seconds_since(t0);
        r.used = usage(o.pid) - u0;
        if (!landed) fail(std::string("the bytes did not reach ") + term_name(who) + "'s file");
        sleep_ms(200);
        o.finish();
        w.finish();
        if (o.result() != bytes) fail(std::string(term_name(who)) + "'s file is not byte-exact");
    }
    if (feed == Feed::Socat) pair.finish();
    return r;
}

// ---------------------------------------------------------------------------
// Sections

void latency_section(int samples, int burst_samples, int capture_samples, bool picocom,
                     const std::string& x_display) {
    std::printf(
        "Latency from a byte written by the peer (VEXA's own pseudo-terminal; picocom's\n"
        "written at the master of the one it reads):\n");
    {
        std::vector<double> fb, none, burst_fb, capture;
        Child v;
        v.start("");
        wait_for_capture(v);
        character_latency(v, samples, fb, none);
        burst_latency(v, burst_samples, burst_fb, none);
        capture_latency(v, capture_samples, capture);
        v.finish();
        print_latency("VEXA to framebuffer", fb, static_cast<std::size_t>(samples));
        print_latency("VEXA burst's end to framebuffer", burst_fb,
                      static_cast<std::size_t>(burst_samples));
        print_latency("VEXA to capture file", capture, static_cast<std::size_t>(capture_samples));
    }
    if (!x_display.empty()) {
        std::vector<double> fb, x, burst_fb, burst_x;
        Child v;
        v.start(x_display);
        wait_for_capture(v);
        character_latency(v, samples, fb, x);
        burst_latency(v, burst_samples, burst_fb, burst_x);
        v.finish();
        print_latency("VEXA X11 to framebuffer", fb, static_cast<std::size_t>(samples));
        print_latency("VEXA X11 to the X window", x, static_cast<std::size_t>(samples));
        print_latency("VEXA X11 burst's end to framebuffer", burst_fb,
                      static_cast<std::size_t>(burst_samples));
        print_latency("VEXA X11 burst's end to the X window", burst_x,
                      static_cast<std::size_t>(burst_samples));
    } else {
        std::printf("  (no Xvfb: the X window is not measured)\n");
    }
    if (picocom) {
        std::vector<double> log;
        Other p;
        p.start(Term::Picocom);
        for (int i = 0; i < samples; ++i) {
            const long before = file_size(p.out());
            const Clock::time_point t0 = Clock::now();
            write_all(p.feed, std::string(1, static_cast<char>('A' + i % 26)));
            if (!wait_until([&] { return file_size(p.out()) > before; }, 5))
                fail("picocom sample " + std::to_string(i) + " not in its log within 5 s");
            log.push_back(seconds_since(t0));
            sleep_ms(gap_ms(i));
        }
        p.finish();
        print_latency("picocom to its log", log, static_cast<std::size_t>(samples));
    }
}

std::string range(const std::vector<double>& v, const char* format) {
    char buf[96];
    const std::string f = std::string(format) + " (" + format + "-" + format + ")";
    std::snprintf(buf, sizeof buf, f.c_str(), median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return buf;
}

// The machine's pace drifts from one second to the next, and a flood lasts a
// fraction of one: the terminals take turns, round by round, and each
// round's ratio to cat's rate is a sample.
void flood_section(std::size_t flood_bytes, int rounds, const std::vector<Term>& terms,
                   const std::string& x_display) {
    const std::string flood = make_flood(flood_bytes);
    const double mb = static_cast<double>(flood.size()) / 1e6;
    std::printf(
        "Flood of %zu bytes (CR, LF and CR LF line ends), written by another process,\n"
        "until all is in the file; the terminals by turns, %d rounds; median (min-max):\n",
        flood.size(), rounds);
    for (Feed feed : {Feed::Direct, Feed::Socat}) {
        std::map<Term, std::vector<double>> rate, ratio, ns_per_byte, reads_per_mb;
        for (int i = 0; i < rounds; ++i) {
            std::map<Term, Outcome> got;
            for (Term t : terms) got[t] = run_terminal(t, feed, flood, 0, x_display);
            for (Term t : terms) {
                rate[t].push_back(mb / got[t].seconds);
                ratio[t].push_back(got[Term::Cat].seconds / got[t].seconds);
                ns_per_byte[t].push_back(got[t].used.cpu_s * 1e9 /
                                         static_cast<double>(flood.size()));
                reads_per_mb[t].push_back(got[t].used.reads / mb);
            }
        }
        std::printf("  feed %s, %d of %d rounds, each byte-exact:\n", feed_name(feed), rounds,
                    rounds);
        for (Term t : terms)
            std::printf("    %-9s %s MB/s  of cat's %s  %s ns CPU/byte  %s reads/MB\n",
                        term_name(t), range(rate[t], "%.1f").c_str(),
                        range(ratio[t], "%.2f").c_str(), range(ns_per_byte[t], "%.1f").c_str(),
                        range(reads_per_mb[t], "%.0f").c_str());
        if (std::find(terms.begin(), terms.end(), Term::Picocom) != terms.end())
            std::printf("    VEXA's median rate is %.2f times picocom's\n",
                        median(rate[Term::Vexa]) / median(rate[Term::Picocom]));
    }
}

// A steady feed through the socat pair: what it costs each terminal to keep
// up, per second.
void paced_section(int ms, const std::vector<Term>& terms, const std::string& x_display) {
    std::printf(
        "Paced feed through the socat pair, a chunk every 10 ms for %.1f s, each byte-exact:\n",
        ms / 1000.0);
    for (int rate : {1000, 11500}) {
        const std::string bytes = make_flood(static_cast<std::size_t>(rate) * ms / 1000);
        for (Term t : terms) {
            const Outcome o = run_terminal(t, Feed::Socat, bytes, rate, x_display);
            std::printf(
                "  %5d B/s %-9s %zu bytes in %5.2f s  %7.3f %% of a core  %7.1f wake-ups a "
                "second\n",
                rate, term_name(t), bytes.size(), o.seconds, 100 * o.used.cpu_s / o.seconds,
                o.used.switches / o.seconds);
        }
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

void idle_section(int seconds, bool picocom, const std::string& x_display) {
    std::printf("Idle for %d s, one sample each:\n", seconds);
    vexa_idle("VEXA talk mode", seconds, false, true);
    vexa_idle("VEXA SDL talk mode", seconds, true, true);
    vexa_idle("VEXA SDL window closed", seconds, true, false);
    if (!x_display.empty()) {
        vexa_idle("VEXA X11 talk mode", seconds, true, true, x_display);
        vexa_idle("VEXA X11 window closed", seconds, true, false, x_display);
    } else {
        std::printf("  (no Xvfb: the window on X11 is not measured)\n");
    }
    if (picocom) {
        Other p;
        p.start(Term::Picocom);
        print_idle("picocom", p.pid, seconds);
        p.finish();
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    int rounds = 5;
    std::vector<std::string> sections;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            quick = true;
        } else if (a == "--rounds" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            rounds = std::atoi(argv[++i]);
        } else if (a == "--latency" || a == "--flood" || a == "--paced" || a == "--idle") {
            sections.push_back(a);
        } else {
            std::fprintf(stderr,
                         "usage: terminal_bench [--quick] [--rounds N] [--latency] [--flood] "
                         "[--paced] [--idle]\n");
            return 2;
        }
    }
    auto wanted = [&](const char* s) {
        return sections.empty() || std::find(sections.begin(), sections.end(), s) != sections.end();
    };
    if (quick) rounds = 1;
    ::signal(SIGPIPE, SIG_IGN);
    if (!installed("socat")) fail("socat not found: install it with scripts/deps.sh");
    const bool picocom = installed("picocom"), tio = installed("tio");
    if (!picocom) std::printf("picocom not found: install it with scripts/deps.sh --bench\n");
    if (!tio) std::printf("tio not found: install it with scripts/deps.sh --bench\n");
    std::string x_display;
    if (installed("Xvfb")) {
        x_server = std::make_unique<smoke::VirtualDisplay>();
        if (!x_server->start(1024, 768)) fail("Xvfb did not start");
        x_display = x_server->name();
    } else {
        std::printf("Xvfb not found: the window on X is not measured (scripts/deps.sh)\n");
    }
    std::vector<Term> terms = {Term::Vexa};
    if (!x_display.empty()) terms.push_back(Term::VexaX11);
    terms.push_back(Term::Cat);
    if (picocom) terms.push_back(Term::Picocom);
    if (tio) terms.push_back(Term::Tio);
    auto timed = [](const std::function<void()>& section) {
        const Clock::time_point t0 = Clock::now();
        section();
        std::printf("  (%.0f s)\n", seconds_since(t0));
    };
    if (wanted("--latency"))
        timed([&] {
            latency_section(quick ? 40 : 400, quick ? 5 : 50, quick ? 3 : 50, picocom, x_display);
        });
    if (wanted("--flood"))
        timed([&] { flood_section(quick ? 1u << 20 : 20u << 20, rounds, terms, x_display); });
    if (wanted("--paced")) timed([&] { paced_section(quick ? 500 : 10000, terms, x_display); });
    if (wanted("--idle")) timed([&] { idle_section(quick ? 1 : 10, picocom, x_display); });
    x_server.reset();
    return 0;
}
