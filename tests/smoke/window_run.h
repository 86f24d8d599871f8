// The real vexa binary in its SDL window on a virtual X display, driven as a
// user drives it: keys and clicks from xdotool, a peer on COM1's
// pseudo-terminal, the window's pixels read back.
//
//   run_tool            a helper program with a bounded run, its output kept
//   WindowRun::start    vexa --open in a fresh folder, COM1 a new
//                       pseudo-terminal opened as the peer, its window found
//   keys / type / click xdotool on the window (click takes screen pixels)
//   look / wait_until   the window's pixels as the 640 x 480 screen, once or
//                       until a condition holds (bounded)
//   send / receive      the other end of the line
//   release / wait_for_file   barrier files for the script's `await`
//   end / wait_exit     a signal, the exit status (bounded)
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/smoke/x_display.h"

namespace smoke {

struct ToolResult {
    int status = -1;  // the exit status, -1 when it had to be stopped
    std::string out;
};

// Runs a program found on PATH with `env` added to this process's
// environment; stops it after timeout_ms.
ToolResult run_tool(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, int timeout_ms);

bool on_path(const std::string& program);

class WindowRun {
public:
    ~WindowRun();
    // COM1 a device (a path) instead of a new pseudo-terminal; then send
    // and receive have no line. Before start.
    void set_com1(const std::string& line) { com1_ = line; }
    // script: an input script for --script, or empty for none. scale is
    // given with --scale, or with fit is the zoom vexa is expected to pick.
    bool start(const std::string& display, int scale, const std::string& script = "",
               bool fit = false);
    unsigned long window() const { return window_; }
    pid_t pid() const { return pid_; }
    const std::string& pty_path() const { return pty_path_; }  // COM1's other side
    int scale() const { return scale_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string stderr_text() const;

    // X key names (Return, shift+a), pressed one after the other, delay_ms
    // apart.
    bool keys(const std::vector<std::string>& names, int delay_ms = 30);
    bool type(const std::string& text);
    // A click on the screen pixel (x, y), with the left button unless told.
    bool click(int x, int y, int button = 1);
    // The left button pressed at (x1, y1), moved in steps to (x2, y2), let go.
    bool drag(int x1, int y1, int x2, int y2);
    bool ask_to_close();
    // The window's size and place on the X screen, the screen's size, and
    // whether the X screen shows the window's picture there whole.
    bool on_screen(int& x, int& y, int& w, int& h, int& screen_w, int& screen_h, bool& whole);
    // The window's title as the window manager gets it (xdotool).
    std::string title();
    // Only where its top left lies, and the screen's size.
    bool place(int& x, int& y, int& screen_w, int& screen_h);
    // Another program destroys the window's X connection (xdotool windowkill).
    bool kill_window();

    // The window as the screen it shows; false (and why) when it cannot be
    // read or is not the screen zoomed by whole pixels.
    bool look(e2e::Screen& screen, std::string& why);
    // Looks until `holds` is true of what is shown, at most timeout_ms;
    // `screen` keeps the last look.
    bool wait_until(const std::function<bool(const e2e::Screen&)>& holds, e2e::Screen& screen,
                    int timeout_ms);
    // Why the last look failed, or "" when it did not.
    const std::string& look_trouble() const { return look_trouble_; }

    bool send(const std::string& bytes) const;
    // Reads until `count` bytes have come (at most timeout_ms), then for as
    // long as more keep coming, so that extra bytes are seen too.
    std::string receive(std::size_t count, int timeout_ms) const;

    void release(const std::string& name) const;
    bool wait_for_file(const std::string& name, int timeout_ms) const;
    bool end(int signal_number) const;
    // The exit status, or -1 when it had to be killed after timeout_ms.
    int wait_exit(int timeout_ms);

private:
    std::string dir_;
    std::string display_;
    std::string com1_ = "pty";
    std::string pty_path_;
    int scale_ = 1;
    pid_t pid_ = -1;
    int peer_ = -1;
    unsigned long window_ = 0;
    std::string look_trouble_;
    XClient x_;
    bool xdotool(const std::vector<std::string>& args);
};

}  // namespace smoke
