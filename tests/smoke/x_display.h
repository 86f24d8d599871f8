// A virtual X display for the window tests, and what a desktop does to a
// window on it.
//
//   VirtualDisplay   an Xvfb of its own on a display number it picks itself
//   XClient          looks at a window's pixels, asks it to close as a
//                    window manager's close button does
//   SelectionOwner   holds a text on the clipboard or the primary selection,
//                    as a program the user copied from does
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

namespace smoke {

class VirtualDisplay {
public:
    ~VirtualDisplay();
    // False when Xvfb could not be started or named no display in time.
    bool start(int width, int height);
    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }
    // Ends the server at once, as a crash would.
    void kill_server();

private:
    pid_t pid_ = -1;
    std::string name_;
};

class XClient {
public:
    ~XClient();
    bool open(const std::string& display);
    // The window's pixels, row by row: 1 where dark, 0 where light.
    bool grab(unsigned long window, int& width, int& height, std::vector<uint8_t>& pixels);
    // The X screen's root window, whose pixels are the whole screen.
    unsigned long root() const;
    // Where the window lies on the X screen, and the screen's size.
    bool place(unsigned long window, int& x, int& y, int& screen_w, int& screen_h);
    // Sends WM_DELETE_WINDOW, the request a close button makes.
    bool ask_to_close(unsigned long window);

private:
    _XDisplay* display_ = nullptr;
};

// Owns an X selection with a text and hands it to every program that asks,
// until destroyed; on a connection and a thread of its own.
class SelectionOwner {
public:
    ~SelectionOwner();
    // selection: "CLIPBOARD" or "PRIMARY". False when the display cannot be
    // reached or another program kept the selection.
    bool start(const std::string& display, const std::string& selection, const std::string& text);

private:
    void serve();
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    std::string text_;
    int stop_[2] = {-1, -1};
    std::thread server_;
};

}  // namespace smoke
