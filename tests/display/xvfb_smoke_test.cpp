// The real window on a virtual X display: keys typed and a click made with
// xdotool arrive as PC key words and screen pixels, and the window shows
// the screen. Skipped where Xvfb or xdotool is not installed.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/display/display_test_hooks.h"
#include "host/display/window.h"
#include "host/vdi/framebuffer.h"
#include "tests/display/display_support.h"
#include "tests/display/sdl_x_connection.h"
#include "tests/support/x_tools.h"

extern char** environ;

namespace {

using display_support::DisplayTest;
using host::InputEvent;
using Kind = host::InputEvent::Kind;
using Clock = std::chrono::steady_clock;

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A child process with its output thrown away; ended and reaped on destruction.
class Child {
public:
    // Descriptors made without close-on-exec are inherited.
    bool spawn(const std::vector<std::string>& args) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = -1;
        return rc == 0;
    }

    // Whether it ended; its exit status in status.
    bool ended(int& status) {
        if (pid_ < 0) return true;
        int ws = 0;
        if (::waitpid(pid_, &ws, WNOHANG) != pid_) return false;
        pid_ = -1;
        status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128;
        return true;
    }

    // Waits, without reading the window's events, until it ends or the deadline passes.
    bool wait_ended(int& status, Clock::time_point deadline) {
        while (!ended(status)) {
            if (Clock::now() >= deadline) return false;
            ::poll(nullptr, 0, 10);
        }
        return true;
    }

    ~Child() {
        if (pid_ < 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {  // at most two seconds, then by force
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            ::usleep(10000);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// Starts Xvfb on a free display number it picks itself (-displayfd). With
// -noreset: it would start anew whenever its last client goes and refuse a
// program connecting meanwhile.
bool start_xvfb(Child& xvfb, std::string& display) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    bool spawned = xvfb.spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                               "1024x768x24", "-nolisten", "tcp", "-noreset"});
    ::close(fds[1]);
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(15);
    while (spawned && Clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // Xvfb ended without a display
        number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    display = ":" + number.substr(0, number.find('\n'));
    return true;
}

// SDL loads the X libraries itself and unloads them when it quits; a leak
// report made at exit then cannot name them, and the suppressions (which
// match library names) cannot apply. Loading them for good keeps them named.
void keep_x_libraries_loaded() {
    const char* libraries[] = {"libX11.so.6",      "libX11-xcb.so.1",   "libxcb.so.1",
                               "libXext.so.6",     "libXcursor.so.1",   "libXi.so.6",
                               "libXfixes.so.3",   "libXrandr.so.2",    "libXss.so.1",
                               "libXinerama.so.1", "libxkbcommon.so.0", "libdbus-1.so.3"};
    for (const char* library : libraries) ::dlopen(library, RTLD_NOW | RTLD_NODELETE);
}

class XvfbSmokeTest : public DisplayTest {};

// The window on a display of its own at zoom 2; closed before Xvfb goes (a
// lost X connection ends the process).
struct XvfbWindow {
    Child xvfb;
    std::string display;
    bool open() {
        if (!start_xvfb(xvfb, display)) return false;
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        keep_x_libraries_loaded();
        host::Config config;
        config.headless = false;
        config.scale = 2;
        host::display_init(config);
        host::display_start_script();
        return true;
    }
    ~XvfbWindow() { host::display_shutdown(); }
};

TEST_F(XvfbSmokeTest, TypedKeysAndClicksArriveAsKeyWordsAndScreenPixels) {
    VEXA_SKIP_WITHOUT_X_TOOLS(on_path("Xvfb") && on_path("xdotool"));
    Child xvfb;
    std::string display;
    ASSERT_TRUE(start_xvfb(xvfb, display)) << "Xvfb did not start";
    struct CloseWindowFirst {  // before Xvfb goes: a lost X connection ends the process
        ~CloseWindowFirst() { host::display_shutdown(); }
    } close_window_first;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    keep_x_libraries_loaded();

    host::Framebuffer& fb = host::screen();
    for (int y = 4; y < 12; ++y)
        for (int x = 30; x < 50; ++x) fb.set_pixel(x, y, 1);
    fb.mark_dirty(30, 4, 49, 11);
    host::Config config;
    config.headless = false;
    config.scale = 2;
    host::display_init(config);
    host::display_start_script();

    // The window's picture: the black box, zoomed, on white.
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(host::display_test::window_pixels(argb, w, h));
    ASSERT_EQ(w, 128);
    ASSERT_EQ(h, 64);
    EXPECT_EQ(argb[9 * w + 61] & 0xFFFFFF, 0x000000u);   // screen (30, 4)
    EXPECT_EQ(argb[23 * w + 99] & 0xFFFFFF, 0x000000u);  // screen (49, 11)
    EXPECT_EQ(argb[7 * w + 61] & 0xFFFFFF, 0xFFFFFFu);   // screen (30, 3)
    EXPECT_EQ(argb[9 * w + 100] & 0xFFFFFF, 0xFFFFFFu);  // screen (50, 4)

    Child xdotool;
    ASSERT_TRUE(xdotool.spawn({"xdotool",
                               "search",
                               "--sync",
                               "--onlyvisible",
                               "--name",
                               std::string("^") + program_invocation_short_name + "$",
                               "windowfocus",
                               "--sync",
                               "%1",
                               "mousemove",
                               "--window",
                               "%1",
                               "21",
                               "11",
                               "key",
                               "a",
                               "ctrl+z",
                               "Return",
                               "shift+b",
                               "click",
                               "1"}));
    std::vector<uint16_t> keys;
    std::vector<InputEvent> mouse;
    bool pressed = false, released = false;
    int status = -1;
    bool xdotool_done = false;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && !(xdotool_done && released && keys.size() >= 4)) {
        host::display_wait(20);
        while (!host::events().empty()) {
            InputEvent e = host::events().pop();
            if (e.kind == Kind::Key) keys.push_back(e.key);
            if (e.kind != Kind::Mouse) continue;
            mouse.push_back(e);
            if (e.x == 10 && e.y == 5 && e.buttons == 1) pressed = true;
            if (pressed && e.x == 10 && e.y == 5 && e.buttons == 0) released = true;
        }
        if (!xdotool_done) xdotool_done = xdotool.ended(status);
    }
    ASSERT_TRUE(xdotool_done) << "xdotool did not finish";
    EXPECT_EQ(status, 0);
    // One key word per press, though X11 sends a text event with most of them.
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x1E61, 0x2C1A, 0x1C0D, 0x3042}));
    EXPECT_TRUE(pressed) << mouse.size() << " mouse events";
    EXPECT_TRUE(released);
    EXPECT_FALSE(host::quit_requested());
}

// A middle click pastes X's primary selection as key words, also the click
// that gives the window its focus.
TEST_F(XvfbSmokeTest, TheMiddleButtonPastesTheSelection) {
    VEXA_SKIP_WITHOUT_X_TOOLS(on_path("Xvfb") && on_path("xdotool"));
    XvfbWindow window;
    ASSERT_TRUE(window.open()) << "Xvfb did not start";
    host::paste_forget();
    ASSERT_EQ(SDL_SetPrimarySelectionText("hi"), 0) << SDL_GetError();

    Child xdotool;
    ASSERT_TRUE(xdotool.spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                               std::string("^") + program_invocation_short_name + "$", "mousemove",
                               "--window", "%1", "21", "11", "click", "2"}));
    // Nothing is read from the window until the click is made, so its focus
    // (given when it was shown) and the click come in one read, as when a
    // click brings forward a window that was behind another.
    int status = -1;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    ASSERT_TRUE(xdotool.wait_ended(status, deadline)) << "xdotool did not finish";
    EXPECT_EQ(status, 0);
    while (Clock::now() < deadline && host::paste_waiting() < 2) {
        host::display_wait(20);
        while (!host::events().empty()) EXPECT_EQ(host::events().pop().buttons, 0);
    }
    std::vector<uint16_t> words;
    while (host::paste_feed(host::events())) words.push_back(host::events().pop().key);
    EXPECT_EQ(words, (std::vector<uint16_t>{0x2368, 0x1769}));
}

// A wait that sleeps on the X connection must not sleep while input lies
// in Xlib's queue already (drawing and other requests read it off the
// socket, which then shows nothing); once the pump has taken it, the wait
// may sleep on the socket, with a long slice at most.
TEST_F(XvfbSmokeTest, InputReadOffTheConnectionKeepsTheWaitAwake) {
    VEXA_SKIP_WITHOUT_X_TOOLS(on_path("Xvfb") && on_path("xdotool"));
    XvfbWindow window;
    ASSERT_TRUE(window.open()) << "Xvfb did not start";
    const int connection = display_support::sdl_x_connection_fd();
    ASSERT_GE(connection, 0);

    // Shown and settled: nothing waits, the wait may sleep.
    pollfd fd{};
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && host::window_input_watch(fd) == 0) host::display_pump();
    ASSERT_GT(host::window_input_watch(fd), 0);

    Child xdotool;
    ASSERT_TRUE(xdotool.spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                               std::string("^") + program_invocation_short_name + "$", "mousemove",
                               "--window", "%1", "21", "11"}));
    int status = -1;
    ASSERT_TRUE(xdotool.wait_ended(status, deadline)) << "xdotool did not finish";
    ASSERT_EQ(status, 0);
    // A round trip, as a request of SDL's would make: the pointer's events
    // are read into Xlib's queue.
    ASSERT_GT(display_support::sdl_x_read_into_queue(), 0);
    EXPECT_EQ(host::window_input_watch(fd), 0) << "would sleep with input queued";

    bool moved = false;
    while (Clock::now() < deadline && !moved) {
        host::display_pump();
        while (!host::events().empty()) moved |= host::events().pop().kind == Kind::Mouse;
    }
    EXPECT_TRUE(moved);
    // Showing the change may read a little more; a pump or two takes it all.
    int longest = 0;
    while (Clock::now() < deadline && (longest = host::window_input_watch(fd)) == 0)
        host::display_pump();
    EXPECT_GT(longest, 0);
    EXPECT_EQ(fd.fd, connection);
}

}  // namespace
