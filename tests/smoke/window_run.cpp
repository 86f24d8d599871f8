/*
 * Starts the vexa binary in a temporary folder on a given X display, drives it through xdotool and
 * reads its window back as pixels. Each xdotool call is a separate process started by run_tool,
 * while pixels and positions come over the object's own X connection. start must succeed before
 * the other calls mean anything, because it fills in the folder, process id, line descriptor,
 * window id and zoom that they share. The waits here are polling loops on a steady clock, and the
 * destructor ends what still runs and removes the folder.
 */
#include "tests/smoke/window_run.h"

#include <fcntl.h>
#include <glob.h>
#include <link.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace smoke {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int start_ms = 30000;  // generous: sanitizers on two cores
constexpr int tool_ms = 30000;
constexpr int look_every_ms = 100;
constexpr int quiet_ms = 300;  // no further bytes for this long: the line is done

// The steady clock ignores changes to the system time, so a timeout can neither stretch nor
// collapse.
int ms_since(Clock::time_point t0) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// This process's environment with `extra` put over it, as "NAME=value".
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
    // An inherited entry is dropped when its name is in `extra`, so the started program cannot
    // pick up the older value. With DISPLAY=:0 inherited and DISPLAY given as :99, only
    // DISPLAY=:99 remains.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (!extra.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
    return env;
}

// Builds the null-terminated array that exec expects. The pointers lead into `strings` itself, so
// that vector must outlive the result and stay unchanged; a later push_back could move the strings
// and leave the pointers dangling.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Decided at compile time for this test program, and taken by sanitizer_environment to hold for
// vexa too. GCC defines the macro, Clang answers through __has_feature; the nested #if spares a
// compiler without __has_feature from parsing that call.
bool address_sanitizer_on() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The address sanitizer's shared runtime, when this process runs with one.
std::string sanitizer_runtime() {
    // Walks the shared objects loaded in this process. The callback has no captures, so it hands
    // the path back through `data`, and its non-zero return ends the walk at the first match. The
    // result stays empty when the runtime is linked into the program itself.
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            const char* name = info->dlpi_name;
            if (name && std::strstr(name, "/libasan.so")) {
                *static_cast<std::string*>(data) = name;
                return 1;
            }
            return 0;
        },
        &found);
    return found;
}

std::string software_rasteriser() {
    glob_t g;
    std::string found;
    if (::glob("/usr/lib/*/dri/swrast_dri.so", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
        found = g.gl_pathv[0];
    ::globfree(&g);
    return found;
}

// What vexa needs beyond the display to run its window under the leak
// checker. On Xvfb the window is drawn by Mesa's software rasteriser, which
// the X libraries unload when the window closes; what it still held through
// its own globals then looks leaked at exit. Kept loaded for the whole run,
// those blocks stay reachable. Without that library, SDL's own software
// renderer draws instead.
std::map<std::string, std::string> sanitizer_environment() {
    if (!address_sanitizer_on()) return {};
    std::string rasteriser = software_rasteriser();
    if (rasteriser.empty()) return {{"SDL_RENDER_DRIVER", "software"}};
    std::string runtime = sanitizer_runtime();  // must come first when shared
    // LD_PRELOAD is a list that the loader takes in order, here separated by a colon. An inherited
    // LD_PRELOAD is replaced, not extended, since environment_with drops the old entry.
    return {{"LD_PRELOAD", runtime.empty() ? rasteriser : runtime + ":" + rasteriser}};
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // With "/usr/bin:/bin" (13 characters) the first colon is at 8, so "/usr/bin" is tried and
    // start becomes 9; then end is 13, "/bin" is tried, and start = 14 ends the loop.
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

ToolResult run_tool(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, int timeout_ms) {
    ToolResult result;
    int fds[2];
    // Both ends close on exec; the copy that dup2 makes as descriptor 1 does not carry that flag.
    // The parent closes its own write end after the fork, or the read below would never report end
    // of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    // The strings and arrays are built before the fork. A child forked from a process with several
    // threads may make only async-signal-safe calls until exec, and allocating there could hang on
    // a lock another thread held.
    std::vector<std::string> argv_strings = args;
    std::vector<std::string> env_strings = environment_with(env);
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        // Standard error is discarded, so `out` holds standard output alone. The 127 below is what
        // a shell reports for a command it cannot find.
        int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 2);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return result;
    }
    Clock::time_point t0 = Clock::now();
    // Output is drained while the tool runs, so a full pipe cannot block it. poll gives up after
    // 50 ms each time, which lets the loop check the clock even when the tool is silent.
    bool open = true;
    while (open && ms_since(t0) < timeout_ms) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[512];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0)
            result.out.append(buf, static_cast<std::size_t>(n));
        else
            open = false;
    }
    ::close(fds[0]);
    // End of output is not yet the end of the process, so its exit is awaited separately, within
    // what is left of the same time limit.
    int ws = 0;
    while (ms_since(t0) < timeout_ms && ::waitpid(pid, &ws, WNOHANG) != pid) sleep_ms(10);
    if (ms_since(t0) >= timeout_ms && ::waitpid(pid, &ws, WNOHANG) != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // status keeps its initial -1, yet whatever was read before the timeout is still returned
        // in `out`.
        return result;
    }
    // Death by a signal is put above 128 as a shell does: SIGSEGV is 11 and gives 139, which
    // callers can tell from the -1 of a timeout.
    result.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return result;
}

WindowRun::~WindowRun() {
    // The process goes first, so that it writes nothing more into the folder removed below.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (peer_ >= 0) ::close(peer_);
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

bool WindowRun::start(const std::string& display, int scale, const std::string& script, bool fit) {
    char templ[] = "/tmp/vexa-smoke-XXXXXX";
    if (!::mkdtemp(templ)) return false;
    // path() builds on dir_, so it is set before any file is named. A start that fails later
    // leaves the folder, and perhaps the process, to the destructor.
    dir_ = templ;
    display_ = display;
    // Kept even with `fit`, where --scale is not passed on: look, click and drag convert with it.
    scale_ = scale;
    std::vector<std::string> args = {
        VEXA_BINARY_DIR "/vexa", "--open", "--com1", com1_, "--com2", "loopback", "--rsc-dir",
        VEXA_BINARY_DIR};
    if (!fit) {
        args.push_back("--scale");
        args.push_back(std::to_string(scale));
    }
    if (!script.empty()) {
        // The unnamed stream closes at the end of this statement, so the script is completely
        // written before vexa is started.
        std::ofstream(path("script.txt")) << script;
        args.push_back("--script");
        args.push_back(path("script.txt"));
    }
    std::map<std::string, std::string> env = sanitizer_environment();
    env["DISPLAY"] = display;
    env["SDL_VIDEODRIVER"] = "x11";
    std::vector<std::string> env_strings = environment_with(env);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env_strings);
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        // Done before the two files are opened, so that their relative names land where path()
        // looks for them.
        if (::chdir(dir_.c_str()) != 0) ::_exit(127);
        int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // COM1's other side is printed at start (a device's is the test's).
    const std::string marker = "COM1: pseudo-terminal ";
    Clock::time_point t0 = Clock::now();
    // For a device there is no name to wait for: the non-empty /dev/null skips the loop and still
    // gives peer_ something valid to open.
    std::string pty = com1_ == "pty" ? "" : "/dev/null";
    while (pty.empty() && ms_since(t0) < start_ms) {
        std::string out = e2e::slurp(path("stdout.txt"));
        std::size_t at = out.find(marker);
        // The newline is required so that a half-written path is not taken. For "COM1:
        // pseudo-terminal /dev/pts/4" the marker is 22 long and the newline is at 32, which leaves
        // the 10 characters "/dev/pts/4".
        std::size_t end = at == std::string::npos ? at : out.find('\n', at);
        if (end != std::string::npos) {
            pty = out.substr(at + marker.size(), end - at - marker.size());
            break;
        }
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // The child has just been reaped. Its number may be given to another process, so it is
            // forgotten before the destructor could signal it.
            pid_ = -1;
            return false;
        }
        sleep_ms(10);
    }
    if (pty.empty()) return false;
    pty_path_ = pty;
    // O_NOCTTY keeps the line from becoming the test's controlling terminal, O_NONBLOCK keeps a
    // read in receive from hanging, and O_CLOEXEC keeps the xdotool processes from inheriting the
    // line.
    peer_ = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (peer_ < 0 || !x_.open(display)) return false;
    // With --sync the search itself waits until a visible window of this process exists, so no
    // polling is needed here; run_tool's limit ends it if none appears.
    ToolResult found =
        run_tool({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid_)},
                 {{"DISPLAY", display}}, start_ms);
    if (found.status != 0) return false;
    // Parsing stops at the first newline, so of several windows the first listed is used. Empty
    // output gives 0, which counts as failure.
    window_ = std::strtoul(found.out.c_str(), nullptr, 10);
    return window_ != 0;
}

std::string WindowRun::stderr_text() const { return e2e::slurp(path("stderr.txt")); }

bool WindowRun::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    return run_tool(all, {{"DISPLAY", display_}}, tool_ms).status == 0;
}

bool WindowRun::keys(const std::vector<std::string>& names, int delay_ms) {
    // Focus and keys go in one xdotool run. Without --window, the key command types into whatever
    // has the focus, so the focus must have arrived first, which --sync waits for.
    std::vector<std::string> args = {"windowfocus", "--sync",  std::to_string(window_),
                                     "key",         "--delay", std::to_string(delay_ms)};
    args.insert(args.end(), names.begin(), names.end());
    return xdotool(args);
}

bool WindowRun::type(const std::string& text) {
    // The delay is 30 ms per character, so by the delay alone a text of 1000 characters would use
    // up the 30 seconds of tool_ms.
    return xdotool(
        {"windowfocus", "--sync", std::to_string(window_), "type", "--delay", "30", text});
}

bool WindowRun::on_screen(int& x, int& y, int& w, int& h, int& screen_w, int& screen_h,
                          bool& whole) {
    std::vector<uint8_t> mine, all;
    int rw = 0, rh = 0;
    // grab yields one dark-or-light value per pixel, so the comparison below is of those values
    // and not of exact colours.
    if (!x_.grab(window_, w, h, mine) || !x_.place(window_, x, y, screen_w, screen_h) ||
        !x_.grab(x_.root(), rw, rh, all))
        return false;
    // The bounds are tested first because they keep the index into `all` inside the root picture.
    // A mismatch only clears `whole`; the return value says whether the X calls worked.
    whole = x >= 0 && y >= 0 && x + w <= rw && y + h <= rh;
    for (int wy = 0; whole && wy < h; ++wy)
        for (int wx = 0; whole && wx < w; ++wx)
            whole = mine[static_cast<std::size_t>(wy) * w + wx] ==
                    all[static_cast<std::size_t>(y + wy) * rw + x + wx];
    return true;
}

std::string WindowRun::title() {
    ToolResult r = run_tool({"xdotool", "getwindowname", std::to_string(window_)},
                            {{"DISPLAY", display_}}, tool_ms);
    if (r.status != 0) return "";
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
}

bool WindowRun::place(int& x, int& y, int& screen_w, int& screen_h) {
    return x_.place(window_, x, y, screen_w, screen_h);
}

// At scale 2, x = 10 becomes 10 * 2 + 1 = 21; at scale 3 it becomes 31. The position is given
// relative to the window, so the click lands right wherever the window lies on the display.
bool WindowRun::click(int x, int y, int button) {
    // The middle of the screen pixel, in window pixels.
    int wx = x * scale_ + scale_ / 2, wy = y * scale_ + scale_ / 2;
    return xdotool({"mousemove", "--window", std::to_string(window_), "--sync", std::to_string(wx),
                    std::to_string(wy), "click", std::to_string(button)});
}

bool WindowRun::drag(int x1, int y1, int x2, int y2) {
    // The whole gesture is collected into one xdotool command chain, so press, moves and release
    // run in order within a single process and a single time limit.
    std::vector<std::string> args;
    auto move_to = [&](int x, int y) {
        for (const std::string& a :
             {std::string("mousemove"), std::string("--window"), std::to_string(window_),
              std::string("--sync"), std::to_string(x * scale_ + scale_ / 2),
              std::to_string(y * scale_ + scale_ / 2)})
            args.push_back(a);
    };
    move_to(x1, y1);
    args.insert(args.end(), {"mousedown", "1", "sleep", "0.2"});
    for (int step = 1; step <= 4; ++step) {
        // Multiplying before dividing keeps the integer steps even and makes the last one exact:
        // from 0 to 10 they are 2, 5, 7, 10.
        move_to(x1 + (x2 - x1) * step / 4, y1 + (y2 - y1) * step / 4);
        args.insert(args.end(), {"sleep", "0.1"});
    }
    args.insert(args.end(), {"mouseup", "1"});
    return xdotool(args);
}

bool WindowRun::ask_to_close() { return x_.ask_to_close(window_); }

bool WindowRun::kill_window() { return xdotool({"windowkill", std::to_string(window_)}); }

bool WindowRun::look(e2e::Screen& screen, std::string& why) {
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    if (!x_.grab(window_, w, h, pixels)) {
        why = "the window cannot be read";
        return false;
    }
    // The division below needs whole multiples: 1280 x 960 at scale 2 becomes 640 x 480, while a
    // width of 1281 is refused.
    if (w % scale_ != 0 || h % scale_ != 0) {
        why = "the window is " + std::to_string(w) + " x " + std::to_string(h) +
              ", not a whole zoom by " + std::to_string(scale_);
        return false;
    }
    int sw = w / scale_, sh = h / scale_;
    std::vector<uint8_t> grey(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh));
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            // The top left window pixel of the square stands for all of it. At scale 2 in a window
            // 1280 wide, screen pixel (3, 1) starts at 2 * 1280 + 6 = 2566.
            uint8_t p = pixels[static_cast<std::size_t>(y * scale_) * w + x * scale_];
            // Each screen pixel is a square of equal window pixels.
            for (int dy = 0; dy < scale_; ++dy)
                for (int dx = 0; dx < scale_; ++dx)
                    if (pixels[static_cast<std::size_t>(y * scale_ + dy) * w + x * scale_ + dx] !=
                        p) {
                        why = "screen pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                              ") is not one colour in the window";
                        return false;
                    }
            // grab marks dark pixels with 1, and the picture needs 0 for black, so the values are
            // turned round.
            grey[static_cast<std::size_t>(y) * sw + x] = p ? 0 : 255;
        }
    }
    // libpng's simplified interface needs a zeroed structure with the version set before use. The
    // row stride of 0 passed below means rows packed without padding, as `grey` has them.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(sw);
    image.height = static_cast<png_uint_32>(sh);
    image.format = PNG_FORMAT_GRAY;
    std::string file = path("look.png");
    if (!png_image_write_to_file(&image, file.c_str(), 0, grey.data(), 0, nullptr) ||
        !screen.load(file)) {
        why = "the window's picture cannot be kept";
        return false;
    }
    return true;
}

bool WindowRun::wait_until(const std::function<bool(const e2e::Screen&)>& holds,
                           e2e::Screen& screen, int timeout_ms) {
    Clock::time_point t0 = Clock::now();
    do {
        // A failed look is not final, as the window may still be changing size; the loop tries
        // again. After a timeout, an empty look_trouble_ means that the last look worked and only
        // `holds` was false.
        bool seen = look(screen, look_trouble_);
        if (seen) look_trouble_.clear();
        if (seen && holds(screen)) return true;
        sleep_ms(look_every_ms);
    } while (ms_since(t0) < timeout_ms);
    return false;
}

bool WindowRun::send(const std::string& bytes) const {
    return e2e::write_all(peer_, bytes, tool_ms);
}

std::string WindowRun::receive(std::size_t count, int timeout_ms) const {
    std::string got;
    Clock::time_point t0 = Clock::now();
    Clock::time_point last = t0;
    // Both conditions must be met to finish early: enough bytes and a quiet line. If 5 bytes are
    // wanted and the last comes after 100 ms, the call returns at about 400 ms; on timeout it
    // returns what has come.
    while (ms_since(t0) < timeout_ms && (got.size() < count || ms_since(last) < quiet_ms)) {
        pollfd p{peer_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(peer_, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
            last = Clock::now();
        } else {
            // poll reports a hung-up line at once each time, so without this pause the loop would
            // spin until the timeout.
            sleep_ms(5);
        }
    }
    return got;
}

void WindowRun::release(const std::string& name) const { std::ofstream(path(name)) << "go\n"; }

bool WindowRun::wait_for_file(const std::string& name, int timeout_ms) const {
    Clock::time_point t0 = Clock::now();
    while (ms_since(t0) < timeout_ms) {
        if (exists(path(name))) return true;  // a snapshot is renamed into place whole
        sleep_ms(10);
    }
    return false;
}

// True means only that the signal was sent; the process may still be running.
bool WindowRun::end(int signal_number) const {
    return pid_ > 0 && ::kill(pid_, signal_number) == 0;
}

int WindowRun::wait_exit(int timeout_ms) { return e2e::wait_child(pid_, timeout_ms); }

}  // namespace smoke
