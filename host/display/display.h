// Where the framebuffer goes, and where input comes from.
//
// A backend (an SDL2 window, or headless) shows the screen, draws the mouse
// pointer over it (never into it) and turns what the user or an input script
// does into InputEvents on one queue. It knows nothing of GEM: the AES
// above it reads the queue, keeps the pointer's shape and visibility, and
// registers the script verbs that need to know about menus and dialogs.
//
//   events          the one input queue
//   display_pump    move pending input onto the queue and show what changed;
//                   the host's wait (host/wait.h) does it whenever the
//                   display's descriptors or deadlines come
//   display_wait    the host's wait until an event is queued or timeout_ms
//                   pass (-1: no limit). Headless without a script, a wait
//                   that nothing can ever end queues Quit instead.
//   display_wait_modal   the same, for a modal's next input
//   display_set_pointer   shape (GEM's numbers) and visibility
//   display_set_title     what the window's title says after its name (the
//                   lines' state); nothing headless
//   display_snapshot      write the framebuffer to a PNG file
//   register_script_verb  add a verb to the input script language
//   paste_text / paste_feed   pasted text, fed as keys one at a time
//   display_start_script  check the script once all verbs are known
//   quit_requested / request_quit / quit_status   the quit flag (signals,
//                   window close, end of script) and the exit status
#pragma once

#include <poll.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/wait.h"

namespace host {

struct InputEvent {
    enum class Kind { Key, Mouse, Quit };
    Kind kind = Kind::Key;
    uint16_t key = 0;     // Key: PC key word, scan code high, character low
    uint16_t kstate = 0;  // modifier state (1 right shift, 2 left shift, 4 ctrl, 8 alt)
    int16_t x = 0;        // Mouse: pointer position in screen pixels
    int16_t y = 0;
    uint16_t buttons = 0;  // Mouse: button state after the event, bit 0 left
    uint32_t time_ms = 0;  // when it happened (display_now_ms), stamped by push
};

class EventQueue {
public:
    void push(InputEvent e);  // stamps time_ms when it is 0
    bool empty() const { return queue_.empty(); }
    std::size_t size() const { return queue_.size(); }
    const InputEvent& front() const { return queue_.front(); }
    InputEvent pop() {
        InputEvent e = queue_.front();
        queue_.pop_front();
        return e;
    }
    void clear() { queue_.clear(); }

private:
    std::deque<InputEvent> queue_;
};

EventQueue& events();

void display_pump();
void display_wait(int timeout_ms);
// A modal of the screen manager (a dialog, a menu, a drag) waits for its
// next input. The script's steps then run even while pasted text waits:
// the paste waits for the accessory, and the modal for the next step.
// Everywhere else (the accessory's event waits, a sending port, a modal's
// wait for a double click) a step runs only once the program has taken
// every pasted key before it, as it does for the keys the script types.
void display_wait_modal(int timeout_ms);
void display_set_pointer(int shape, bool visible);
void display_set_title(const std::string& detail);
bool display_snapshot(const std::string& png_path);

// A script verb: called when the script reaches a line "verb arg ...".
// Arguments are split on blanks; a double-quoted argument may hold blanks.
// Returns false and fills error when it cannot be carried out (the run then
// stops with the line number and a non-zero status).
struct ScriptVerb {
    int min_args = 0;
    int max_args = 0;
    std::function<bool(const std::vector<std::string>& args, std::string& error)> run;
    // Optional: the line waits, while the program runs on, until ready
    // says true, for at most ready_limit_ms; then run follows (and reports
    // what is wrong when the wait ran out).
    std::function<bool(const std::vector<std::string>& args)> ready;
    int ready_limit_ms = 10000;
    int ready_poll_ms = 5;  // how often ready is asked meanwhile
    // Optional: checks the arguments when the script is loaded, so a wrong
    // one is reported with the script's other mistakes before anything runs.
    std::function<bool(const std::vector<std::string>& args, std::string& error)> check;
};
void register_script_verb(const std::string& verb, ScriptVerb handler);

// Pasted text (the clipboard, X's primary selection, the script's paste):
// each character becomes the key word a PC keyboard would give for it, a
// line end a Return; characters outside code page 437 are left out, and
// their count said once on standard error. The keys wait until the AES
// takes them one at a time with paste_feed, which queues the next one;
// input that comes meanwhile for the accessory waits behind them
// (paste_hold), so a paste is typed whole before anything typed after it.
// display_paste_first: whether the accessory itself waits (pasted text then
// goes before new input) or a modal of the screen manager runs (new input
// goes to it; the paste waits for the accessory).
void paste_text(const std::string& utf8);
void display_paste_first(bool on);
std::size_t paste_waiting();
void paste_hold(const InputEvent& later);
bool paste_feed(EventQueue& queue);  // false when nothing pasted waits
// Forgets the pasted keys still waiting. Only the tests call it; it stays beside the state it
// clears, which only its owner touches, and the vexa link (--gc-sections) leaves it out.
void paste_forget();

// Milliseconds on a monotonic clock.
uint32_t display_now_ms();

// Parses and checks the whole input script (after every verb is registered);
// a bad line is reported on standard error as "FILE:LINE: message" and ends
// the run with status 2.
void display_start_script();

// The quit flag. request_quit is async-signal-safe; the AES acts on it at the
// accessory's next event wait and the process ends with quit_status().
bool quit_requested();
void request_quit(int status = 0);
int quit_status();

}  // namespace host
