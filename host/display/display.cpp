// Index
//   Quit flag and signals   async-signal-safe flag, first status wins
//   Clock and queue
//   Waiting                 the display as a source of the host's one wait
//   Snapshots               the screen as a greyscale PNG
//   Start-up and shut-down
#include "host/display/display.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "host/display/display_state.h"
#include "host/display/script.h"
#include "host/display/window.h"
#include "host/host.h"
#include "host/quote.h"
#include "host/regular_file.h"
#include "host/vdi/framebuffer.h"

namespace host {
namespace {

// ---------------------------------------------------------------------------
// Quit flag and signals

static_assert(std::atomic<int>::is_always_lock_free, "request_quit runs in signal handlers");
static_assert(std::atomic<bool>::is_always_lock_free, "request_quit runs in signal handlers");

std::atomic<int> wake_write_fd{-1};
int wake_read_fd = -1;

void on_quit_signal(int) {
    int saved = errno;  // the interrupted code may be looking at errno
    request_quit(0);
    errno = saved;
}

// Made once and kept for the process's life: a handler may run at any time,
// so its descriptor must never be closed and reused under it.
void open_wake_pipe() {
    if (wake_read_fd >= 0) return;
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;  // waits then only time out
    wake_read_fd = fds[0];
    wake_write_fd.store(fds[1]);
}

}  // namespace

namespace display_state {

std::atomic<bool> quit_flag{false};
std::atomic<int> quit_code{-1};  // -1: not set yet

Display& display() {
    static Display d;
    return d;
}

void drain_wake_pipe() {
    char buf[64];
    while (wake_read_fd >= 0 && ::read(wake_read_fd, buf, sizeof buf) > 0) {
    }
}

}  // namespace display_state

namespace {

using namespace display_state;

void install_signal_handlers() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // reads and writes elsewhere carry on
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
    // A file that reaches the size limit (ulimit -f) must fail its write
    // with EFBIG, which the accessory tells the user, not end the program.
    ::signal(SIGXFSZ, SIG_IGN);
}

// ---------------------------------------------------------------------------
// The display's state

void queue_quit_once(Display& d) {
    if (d.quit_queued) return;
    d.quit_queued = true;
    InputEvent e;
    e.kind = InputEvent::Kind::Quit;
    d.queue.push(e);
}

// The wake pipe holds bytes only once a quit was requested.
void drain_wake_pipe_after_quit() {
    if (quit_requested()) drain_wake_pipe();
}

}  // namespace

bool quit_requested() { return quit_flag.load(); }

void request_quit(int status) {
    int unset = -1;
    quit_code.compare_exchange_strong(unset, status);  // the first reason is the one reported
    quit_flag.store(true);
    int fd = wake_write_fd.load();
    if (fd >= 0) {
        char byte = 1;
        ssize_t n = ::write(fd, &byte, 1);  // a full pipe is awake already
        (void)n;
    }
}

int quit_status() {
    int code = quit_code.load();
    return code < 0 ? 0 : code;
}

// ---------------------------------------------------------------------------
// Clock and queue

uint32_t display_now_ms() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void EventQueue::push(InputEvent e) {
    if (e.time_ms == 0) e.time_ms = display_now_ms();
    queue_.push_back(e);
}

EventQueue& events() { return display().queue; }

void register_script_verb(const std::string& verb, ScriptVerb handler) {
    if (script::is_builtin_verb(verb))
        throw std::logic_error("script verb '" + verb + "' is built in and cannot be replaced");
    std::string name = verb;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    display().verbs[name] = std::move(handler);
}

// ---------------------------------------------------------------------------
// Waiting

namespace {

// Whether the script's next step may run: once the program has taken every
// key and click queued before it, and every pasted key too unless a modal
// waits for its input (display_wait_modal).
bool script_may_run(const Display& d) {
    return d.queue.empty() && (d.modal_waits || paste_waiting() == 0);
}

}  // namespace

// The window's input moves onto the queue, unless a paste waits for the
// accessory: then it waits behind the paste, so the pasted text comes
// first, whole. While the screen manager runs a modal (a dialog, a menu)
// the paste waits for the accessory and new input goes to the modal.
void display_pump() {
    Display& d = display();
    window_pump(d.queue, d.paste_first);
    if (!quit_requested() && script_may_run(d))
        d.script.advance(d.queue, display_now_ms(), d.modal_waits);
    if (quit_requested()) queue_quit_once(d);
}

void display_paste_first(bool on) { display().paste_first = on; }

void display_wait(int timeout_ms) {
    if (wait_for_events(timeout_ms) != WaitEnd::Endless) return;
    request_quit(0);  // nothing could ever end this wait
    display_pump();
}

void display_wait_modal(int timeout_ms) {
    struct Modal {
        bool before = display().modal_waits;
        Modal() { display().modal_waits = true; }
        ~Modal() { display().modal_waits = before; }
    } modal;
    display_wait(timeout_ms);
}

namespace {

// The display in the host's wait: the wake pipe and the window's input as
// descriptors; the next present, the script's next step and the window's
// input slice as deadlines.
struct DisplaySource final : WaitSource {
    int descriptors(pollfd* fds, int max) override {
        int n = 0;
        slice_end = -1;
        if (wake_read_fd >= 0 && !quit_requested() && n < max)
            fds[n++] = pollfd{wake_read_fd, POLLIN, 0};
        if (window_is_open()) {
            pollfd p;
            const int longest = window_input_watch(p);
            if (longest >= 0) slice_end = static_cast<int64_t>(display_now_ms()) + longest;
            if (p.fd >= 0 && n < max) fds[n++] = p;
        }
        return n;
    }
    int ms_until_due() override {
        Display& d = display();
        const uint32_t now = display_now_ms();
        if (quit_requested()) return d.quit_queued ? -1 : 0;
        int ms = window_ms_until_present();
        if (slice_end >= 0)
            ms = min_wait(ms, static_cast<int>(std::max<int64_t>(0, slice_end - now)));
        // A step held behind pasted text is due once the paste is taken,
        // which ends a wait by itself: it adds no deadline.
        if (script_may_run(d)) ms = min_wait(ms, d.script.ms_until_next(now));
        return ms;
    }
    Gave readable(const pollfd*, int) override { return pump(); }
    Gave due() override { return pump(); }
    bool can_give_events() const override {
        const Display& d = display();
        if (quit_requested()) return !d.quit_queued;
        return !d.headless || paste_waiting() > 0 || d.script.ms_until_next(display_now_ms()) >= 0;
    }
    void program_waits() override { generation = screen().generation(); }
    Turn turn() const override {
        return screen().generation() == generation ? Turn::Untouched : Turn::Drew;
    }

    // Input queued, a paste that came or a script step that ran (a verb
    // may act without queuing input: post a message) is an event for the
    // wait.
    Gave pump() {
        drain_wake_pipe_after_quit();
        const std::size_t pasted = paste_waiting();
        const std::size_t steps = display().script.steps_run();
        display_pump();
        const bool came = !display().queue.empty() || paste_waiting() > pasted ||
                          display().script.steps_run() != steps;
        return came ? Gave::Events : Gave::Nothing;
    }

    int64_t slice_end = -1;  // when the window's input must be looked at again
    uint64_t generation = 0;
};

DisplaySource display_source;

}  // namespace

void display_set_pointer(int shape, bool visible) { window_set_pointer(shape, visible); }

void display_set_title(const std::string& detail) { window_set_title(detail); }

// ---------------------------------------------------------------------------
// Snapshots

bool display_snapshot(const std::string& png_path) {
    const Framebuffer& fb = screen();
    std::vector<uint8_t> grey(static_cast<std::size_t>(fb.width()) * fb.height());
    uint8_t* out = grey.data();
    for (int y = 0; y < fb.height(); ++y) {
        const uint8_t* line = fb.line(y);
        for (int x = 0; x < fb.width(); ++x)
            *out++ = ((line[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 255;  // colour 1 is black
    }
    // Only ever a regular file, written beside and renamed into place.
    auto write_png = [&](std::FILE* f, std::string& why) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(fb.width());
        image.height = static_cast<png_uint_32>(fb.height());
        image.format = PNG_FORMAT_GRAY;
        bool written =
            png_image_write_to_stdio(&image, f, 0, grey.data(), fb.width(), nullptr) != 0;
        if (!written) why = image.message;
        png_image_free(&image);
        return written;
    };
    std::string why;
    if (replace_regular(png_path, write_png, why)) return true;
    std::fprintf(stderr, "cannot write snapshot %s: %s\n", shown_path(png_path).c_str(),
                 why.c_str());
    return false;
}

// ---------------------------------------------------------------------------
// Start-up and shut-down

// "paste TEXT...": the words pasted as lines, as the clipboard would give
// them, one line end between two.
void register_paste_verb() {
    ScriptVerb paste;
    paste.min_args = 1;
    paste.max_args = 1000;
    paste.run = [](const std::vector<std::string>& args, std::string&) {
        std::string text;
        for (std::size_t i = 0; i < args.size(); ++i) text += (i ? "\n" : "") + args[i];
        paste_text(text);
        return true;
    };
    register_script_verb("paste", std::move(paste));
}

void display_init(const Config& config) {
    Display& d = display();
    register_paste_verb();
    script::register_await_text_verb();
    open_wake_pipe();
    install_signal_handlers();
    d.headless = config.headless;
    d.script_path = config.script;
    d.script = script::Script();
    d.quit_queued = false;
    d.paste_first = false;
    d.modal_waits = false;
    if (!config.headless) window_open(config, wake_read_fd);
    add_wait_source(display_source);
}

void display_start_script() {
    Display& d = display();
    if (d.script_path.empty()) return;
    const Framebuffer& fb = screen();
    std::vector<std::string> errors;
    if (d.script.load(d.script_path, d.verbs, fb.width(), fb.height(), d.headless, errors)) return;
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    request_quit(2);
    throw QuitRequested{2};
}

void display_shutdown() {
    remove_wait_source(display_source);
    window_close();
    display().script = script::Script();
}

}  // namespace host
