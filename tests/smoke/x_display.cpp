/*
 * Provides an Xvfb server to run tests on, a client that reads windows back, and an owner that
 * serves a text as an X selection. The client's methods return failure until open has succeeded. X
 * errors arrive asynchronously, so those methods note the process-wide error count, send their
 * requests, synchronise and compare. The selection owner has its own connection, which belongs to
 * its thread once start has launched it, so the two sides need no lock.
 */
#include "tests/smoke/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace smoke {
namespace {

// Xlib's own handler ends the process on any error; a window that went away
// between two looks is an ordinary outcome here, reported as a failed call.
int x_errors = 0;
// Replaces the handler that would exit. It only counts, so a caller finds out by comparing the
// count before and after its own requests.
int count_error(Display*, XErrorEvent*) {
    ++x_errors;
    return 0;
}

// A display a test ends on purpose must not end the test with it: Xlib's
// calls on the lost connection then do nothing.
int quiet_io_error(Display*) { return 0; }
// Xlib calls a display's exit handler after the I/O error handler returns, and the default one
// ends the process. Both therefore have to be replaced.
void keep_running(Display*, void*) {}

}  // namespace

// SIGTERM comes first because it lets the server remove its lock file and socket, which SIGKILL
// would leave behind.
VirtualDisplay::~VirtualDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {  // three seconds, then by force
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        ::usleep(10000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

void VirtualDisplay::kill_server() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // The destructor then finds nothing to stop and cannot signal a process that was later given
    // the same number.
    pid_ = -1;
}

bool VirtualDisplay::start(int width, int height) {
    int fds[2];
    // The server should inherit only descriptor 3. dup2 makes it without the close-on-exec flag,
    // but does nothing when the write end already is 3, so in that case the flag is cleared by
    // hand.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        // The number comes back on descriptor 3.
        if (fds[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(fds[1], 3);
        // -noreset: the server otherwise starts anew each time its last
        // client goes, and refuses a program that connects meanwhile (the
        // next test's, at once).
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten",
                 "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // With the parent's write end closed, a server that dies shows up as end of file instead of
    // using up the whole deadline.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The number may come in pieces, and only the newline shows that it is complete: "9" could
    // still become "99".
    while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // it ended without a display
        number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    std::size_t end = number.find('\n');
    if (end == std::string::npos || end == 0) return false;
    // From "99" and a newline, end is 2 and the name becomes ":99".
    name_ = ":" + number.substr(0, end);
    return true;
}

XClient::~XClient() {
    if (display_) XCloseDisplay(display_);
}

bool XClient::open(const std::string& display) {
    // These two handlers hold for the whole process and are set before connecting. The exit
    // handler belongs to one display, so it can be set only once that exists.
    XSetErrorHandler(count_error);
    XSetIOErrorHandler(quiet_io_error);
    display_ = XOpenDisplay(display.c_str());
    if (display_) XSetIOErrorExitHandler(display_, keep_running, nullptr);
    return display_ != nullptr;
}

bool XClient::grab(unsigned long window, int& width, int& height, std::vector<uint8_t>& pixels) {
    if (!display_) return false;
    XWindowAttributes a;
    int errors = x_errors;
    // XGetImage on a window that is not viewable is an X error, so the map state is checked first.
    // The window can still vanish in between, which the error count catches.
    if (!XGetWindowAttributes(display_, window, &a) || a.map_state != IsViewable) return false;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    // The round trip makes sure that an error caused by the requests above has been counted before
    // the comparison.
    XSync(display_, False);
    if (!image || x_errors != errors) {
        if (image) XDestroyImage(image);
        return false;
    }
    width = a.width;
    height = a.height;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            // Dividing by the mask brings each channel to 0 to 255 wherever its bits lie: 0x800000
            // under mask 0xff0000 gives 128. The average decides: grey 127 is dark (1), grey 128
            // is light (0), and pure red, 255 / 3 = 85, is dark.
            unsigned long r = (p & image->red_mask) * 255 / image->red_mask;
            unsigned long g = (p & image->green_mask) * 255 / image->green_mask;
            unsigned long b = (p & image->blue_mask) * 255 / image->blue_mask;
            pixels[static_cast<std::size_t>(y) * width + x] = (r + g + b) / 3 < 128 ? 1 : 0;
        }
    }
    XDestroyImage(image);
    return true;
}

unsigned long XClient::root() const { return display_ ? DefaultRootWindow(display_) : 0; }

bool XClient::place(unsigned long window, int& x, int& y, int& screen_w, int& screen_h) {
    if (!display_) return false;
    int errors = x_errors;
    Window child;
    XWindowAttributes r;
    // Translating the window's own (0, 0) to the root gives its true place even when a window
    // manager has put it inside a frame, where its own x and y would be relative to that frame.
    bool ok = XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y,
                                    &child) &&
              XGetWindowAttributes(display_, DefaultRootWindow(display_), &r);
    XSync(display_, False);
    screen_w = r.width;
    screen_h = r.height;
    return ok && x_errors == errors;
}

bool XClient::ask_to_close(unsigned long window) {
    if (!display_) return false;
    int errors = x_errors;
    // This is the message a window manager sends when the user closes a window. With an empty
    // event mask it goes to the client that created the window. Success means it was sent, not
    // that the window closed.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(display_, window, False, NoEventMask, &e);
    XSync(display_, False);
    return sent != 0 && x_errors == errors;
}

SelectionOwner::~SelectionOwner() {
    // The thread uses display_ and the pipe, so it is told to stop and joined before either is
    // closed. The write is repeated when a signal interrupts it.
    if (server_.joinable()) {
        const char stop = 1;
        while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        server_.join();
    }
    for (int fd : stop_)
        if (fd >= 0) ::close(fd);
    if (display_) XCloseDisplay(display_);
}

bool SelectionOwner::start(const std::string& display, const std::string& selection,
                           const std::string& text) {
    text_ = text;
    if (::pipe2(stop_, O_CLOEXEC) != 0) return false;
    display_ = XOpenDisplay(display.c_str());
    if (!display_) return false;
    // The window is never mapped; it exists because a selection must be owned by a window.
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    Atom which = XInternAtom(display_, selection.c_str(), False);
    XSetSelectionOwner(display_, which, window_, CurrentTime);
    // A round trip: once this answers, every program that asks is sent here.
    if (XGetSelectionOwner(display_, which) != window_) return false;
    // The thread starts last, after this side has made its final Xlib call on the connection
    // before the destructor.
    server_ = std::thread([this] { serve(); });
    return true;
}

// Answers each request for the text (as UTF-8 or Latin-1, both ASCII
// here) or for the list of forms it is offered in; refuses any other form.
void SelectionOwner::serve() {
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom targets = XInternAtom(display_, "TARGETS", False);
    const Atom text_atom = XInternAtom(display_, "TEXT", False);
    for (;;) {
        // Events already in Xlib's queue no longer make the socket readable, so the queue is
        // emptied before poll; otherwise a request could sit there unanswered.
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type != SelectionRequest) continue;
            const XSelectionRequestEvent& r = e.xselectionrequest;
            // Older clients may name no property; the convention is then to use the target's name.
            Atom property = r.property != None ? r.property : r.target;
            if (r.target == targets) {
                // Xlib takes format 32 data as an array of longs, which matches Atom.
                Atom offered[] = {targets, utf8, XA_STRING, text_atom};
                XChangeProperty(display_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(offered), 4);
            } else if (r.target == utf8 || r.target == XA_STRING || r.target == text_atom) {
                // TEXT leaves the encoding to the owner, so the reply has to name the one actually
                // used.
                Atom type = r.target == text_atom ? utf8 : r.target;
                XChangeProperty(display_, r.requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text_.data()),
                                static_cast<int>(text_.size()));
            } else {
                property = None;
            }
            // The requestor reads the property when this notice arrives, so the data is stored
            // first. A property of None tells it that the form was refused.
            XEvent answer{};
            answer.xselection.type = SelectionNotify;
            answer.xselection.requestor = r.requestor;
            answer.xselection.selection = r.selection;
            answer.xselection.target = r.target;
            answer.xselection.property = property;
            answer.xselection.time = r.time;
            XSendEvent(display_, r.requestor, False, NoEventMask, &answer);
            XFlush(display_);
        }
        // There is no timeout: the thread sleeps until the server sends something or the
        // destructor writes its stop byte. A lost connection also ends it.
        pollfd p[2] = {{ConnectionNumber(display_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
        if (p[1].revents || (p[0].revents & (POLLHUP | POLLERR))) return;
    }
}

}  // namespace smoke
