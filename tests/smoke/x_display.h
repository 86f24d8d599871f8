// A virtual X display for the window tests, and what a desktop does to a
// window on it.
//
//   VirtualDisplay   an Xvfb of its own on a display number it picks itself
//   XClient          looks at a window's pixels, asks it to close as a
//                    window manager's close button does
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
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

}  // namespace smoke
