// Inside the display: its state, shared by display.cpp, the window and the
// tests' hooks (display_test_hooks.cpp), which put it back to the start
// between tests.
//
//   Display           the input queue, the script and its verbs
//   quit_flag, quit_code   the quit request (set from signal handlers)
//   drain_wake_pipe   empty the pipe that wakes a sleeping wait on a quit
//   min_wait          the shorter of two waits in ms, -1 meaning no limit
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "host/display/display.h"
#include "host/display/script.h"

namespace host::display_state {

struct Display {
    EventQueue queue;
    std::map<std::string, ScriptVerb> verbs;
    script::Script script;
    std::string script_path;
    bool headless = true;
    bool quit_queued = false;
    bool paste_first = false;  // the accessory waits: pasted text goes before new input
    bool modal_waits = false;  // a modal waits for input: script steps go before pasted text
};

Display& display();

extern std::atomic<bool> quit_flag;
extern std::atomic<int> quit_code;  // -1: not set yet

void drain_wake_pipe();

inline int min_wait(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

}  // namespace host::display_state
