// Events: the message queue, the consumed input state, next_input for the
// modal loops, and evnt_multi, evnt_mesag, evnt_timer.
//
// An event wait takes input off the display's queue one event at a time.
// A press on the menu bar or on a window's parts (or on a window not on
// top) is the screen manager's: it is handled right there, modally, and
// only its messages reach the accessory. Keys are kept until the accessory
// waits for the keyboard. Mouse rectangles are level-triggered: they are
// checked against the pointer as consumed so far, before anything waits.
// A press that makes the buttons match starts the click counting.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>

#include "gem/accessory.h"
#include "host/aes/manager.h"
#include "host/aes/object_tree.h"
#include "host/display/display.h"
#include "host/host.h"
#include "host/trace.h"
#include "host/vdi/framebuffer.h"
#include "host/wait.h"

namespace host::aes {
namespace {

using Message = std::array<int16_t, 8>;

// GEM promises at least 64; a full queue drops the newest and says so once.
constexpr std::size_t kMaxMessages = 256;

struct EventState {
    MouseState mouse;
    std::deque<Message> messages;
    std::deque<host::InputEvent> keys;
    bool shutdown_called = false;
    bool overflow_reported = false;
    std::size_t unserved_at_quit = SIZE_MAX;  // serial results held at the last such wait
};

EventState& state() {
    static EventState s;
    return s;
}

bool is_press(uint16_t before, uint16_t after) { return !(before & 1) && (after & 1); }

}  // namespace

void events_reset() {
    EventState& s = state();
    s.mouse = MouseState{};
    s.messages.clear();
    s.keys.clear();
    s.shutdown_called = false;
    s.overflow_reported = false;
    s.unserved_at_quit = SIZE_MAX;
}

const MouseState& mouse() { return state().mouse; }

std::size_t queued_messages() { return state().messages.size(); }

bool message_queued(int16_t type, int16_t handle) {
    for (const Message& m : state().messages)
        if (m[0] == type && m[3] == handle) return true;
    return false;
}

void note_input(const host::InputEvent& e) {
    MouseState& m = state().mouse;
    m.kstate = e.kstate;
    if (e.kind == host::InputEvent::Kind::Mouse) {
        m.x = e.x;
        m.y = e.y;
        m.buttons = e.buttons;
    }
}

// Keys typed while the accessory waits for something else are kept for its
// next keyboard wait, a PC keyboard buffer's worth of them: keys typed long
// before anything reads them (talk mode ended, say) must not all go out
// on the line much later.
constexpr std::size_t kTypeAhead = 16;

void keep_key(const host::InputEvent& key) {
    if (state().keys.size() < kTypeAhead) state().keys.push_back(key);
}

// A quit comes while the serial ports still hold bytes read from a device
// that the accessory has not taken (a drain ends at its bound, a dialog or
// a menu was up while they came): its timed wait ends at once instead, so
// it takes them, and so does its capture. The ports read nothing more
// meanwhile; a wait that finds no fewer held than the one before quits
// after all.
bool serve_before_quit() {
    EventState& s = state();
    const std::size_t held = host::input_held();
    if (held == 0 || held >= s.unserved_at_quit) return false;
    s.unserved_at_quit = held;
    return true;
}

// The quit, at an event wait of the accessory, where it is never inside a
// file operation. True: the wait ends with no event, for the accessory to
// take what the ports hold first. Otherwise the accessory's app_shutdown
// runs and the process ends with the quit's status; nothing is thrown
// through the accessory's frames.
bool quit_at_event_wait(bool watch_input) {
    if (!host::quit_requested()) return false;
    host::quit_begins();
    if (watch_input && serve_before_quit()) return true;
    EventState& s = state();
    if (!s.shutdown_called) {
        s.shutdown_called = true;
        app_shutdown();
    }
    host::quit_process(host::quit_status());
}

// A Quit event from the display means the same as the quit flag.
static void note_quit_event() {
    if (!host::quit_requested()) host::request_quit(0);
}

// Pasted keys go onto the queue one at a time, each once the one before
// was taken, for the accessory's keyboard. Only a wait that takes the key
// at once feeds one: left on the queue, it would go to the next modal.
void feed_paste() {
    if (host::events().empty()) host::paste_feed(host::events());
}

bool next_input(host::InputEvent& event, int timeout_ms) {
    if (host::quit_requested()) {
        event = host::InputEvent{};
        event.kind = host::InputEvent::Kind::Quit;
        return true;
    }
    // A modal runs: the paste waits for the accessory, new input comes here.
    host::display_paste_first(false);
    if (host::events().empty()) host::display_wait_modal(timeout_ms);
    if (host::events().empty()) {
        if (!host::quit_requested()) return false;
        event = host::InputEvent{};
        event.kind = host::InputEvent::Kind::Quit;
        return true;
    }
    event = host::events().pop();
    note_input(event);
    if (event.kind == host::InputEvent::Kind::Quit) note_quit_event();
    return true;
}

void post_message(const int16_t message[8]) {
    EventState& s = state();
    Message m;
    std::copy(message, message + 8, m.begin());
    if (m[0] == WM_REDRAW) {
        // One pending redraw per window: it grows to the union of the areas.
        for (Message& q : s.messages) {
            if (q[0] != WM_REDRAW || q[3] != m[3]) continue;
            GRect u = bounding(GRect{q[4], q[5], q[6], q[7]}, GRect{m[4], m[5], m[6], m[7]});
            q[4] = u.x;
            q[5] = u.y;
            q[6] = u.w;
            q[7] = u.h;
            return;
        }
    }
    if (s.messages.size() >= kMaxMessages) {
        if (!s.overflow_reported)
            std::fprintf(stderr, "vexa: the accessory's message queue is full; messages dropped\n");
        s.overflow_reported = true;
        return;
    }
    s.messages.push_back(m);
}

namespace {

// ------------------------------------------------------------------------
// The wait behind evnt_multi, evnt_mesag and evnt_timer

struct Wait {
    uint16_t flags = 0;
    int16_t clicks = 1, mask = 1, state = 1;
    int16_t m_flag[2] = {0, 0};
    GRect m_rect[2];
    uint32_t timer_ms = 0;
};

struct Result {
    uint16_t events = 0;
    int16_t key = 0;
    uint16_t key_state = 0;
    int16_t clicks = 0;
};

bool rect_satisfied(int flag, const GRect& r) {
    const MouseState& m = state().mouse;
    bool inside = r.contains(m.x, m.y);
    return flag == 0 ? inside : !inside;
}

bool matches(const Wait& w, uint16_t buttons) {
    return (buttons & static_cast<uint16_t>(w.mask)) == static_cast<uint16_t>(w.state);
}

// What is satisfied without consuming anything more. A wait for buttons
// to be up returns at once when they are up already; a press is reported
// once, when it comes, so a button held down is not a click again.
uint16_t ready(const Wait& w) {
    EventState& s = state();
    uint16_t got = 0;
    bool waits_for_up = (w.state & w.mask) == 0;
    if ((w.flags & MU_BUTTON) && waits_for_up && matches(w, s.mouse.buttons)) got |= MU_BUTTON;
    if ((w.flags & MU_MESAG) && !s.messages.empty()) got |= MU_MESAG;
    if ((w.flags & MU_KEYBD) && !s.keys.empty()) got |= MU_KEYBD;
    if ((w.flags & MU_M1) && rect_satisfied(w.m_flag[0], w.m_rect[0])) got |= MU_M1;
    if ((w.flags & MU_M2) && rect_satisfied(w.m_flag[1], w.m_rect[1])) got |= MU_M2;
    return got;
}

// After the first click at first_ms, further clicks within the double-click
// interval (by the events' own times) add to the count, up to w.clicks.
// Anything that is not the mouse ends the counting and stays queued.
int16_t count_clicks(const Wait& w, uint32_t first_ms) {
    int16_t count = 1;
    while (count < w.clicks) {
        if (host::events().empty()) {
            int32_t left = static_cast<int32_t>(first_ms + kDoubleClickMs - host::display_now_ms());
            if (left <= 0) break;
            host::display_wait(left);
            if (host::events().empty()) continue;
        }
        const host::InputEvent& f = host::events().front();
        if (f.kind != host::InputEvent::Kind::Mouse) break;
        if (static_cast<int32_t>(f.time_ms - first_ms) > static_cast<int32_t>(kDoubleClickMs))
            break;
        uint16_t before = state().mouse.buttons;
        host::InputEvent e = host::events().pop();
        note_input(e);
        if (!matches(w, before) && matches(w, e.buttons)) ++count;
    }
    return count;
}

// Consumes one input event; returns MU_BUTTON when it completed the
// button condition.
uint16_t consume(const Wait& w, Result& r) {
    host::InputEvent e = host::events().pop();
    switch (e.kind) {
        case host::InputEvent::Kind::Quit:
            note_input(e);
            note_quit_event();
            return 0;
        case host::InputEvent::Kind::Key:
            note_input(e);
            keep_key(e);
            return 0;
        case host::InputEvent::Kind::Mouse: break;
    }
    uint16_t before = state().mouse.buttons;
    note_input(e);
    if (!mouse_control_taken()) {
        if (is_press(before, e.buttons)) {
            if (menus_press(e) || windows_press(e)) return 0;
        } else if (menus_hover(e)) {
            return 0;
        }
    }
    if (!(w.flags & MU_BUTTON)) return 0;
    if (matches(w, before) || !matches(w, e.buttons)) return 0;
    r.clicks = w.clicks > 1 ? count_clicks(w, e.time_ms) : 1;
    return MU_BUTTON;
}

// One kind of wait from another, for the host's idle rule: every
// parameter but the output.
uint32_t kind_of(const Wait& w) {
    uint32_t h = 2166136261u;
    auto mix = [&h](int32_t v) { h = (h ^ static_cast<uint32_t>(v)) * 16777619u; };
    for (int32_t v : {int32_t{w.flags}, int32_t{w.clicks}, int32_t{w.mask}, int32_t{w.state},
                      int32_t{w.m_flag[0]}, int32_t{w.m_flag[1]}})
        mix(v);
    for (const GRect& r : w.m_rect)
        for (int32_t v : {int32_t{r.x}, int32_t{r.y}, int32_t{r.w}, int32_t{r.h}}) mix(v);
    return h;
}

// With watch_input, new serial input on the port the accessory talks on
// ends a timed wait early, with no event: the talk loop drains it at once.
// The host's wait decides whether the timer is needed at all (hold).
Result wait_for_events(const Wait& w, bool watch_input, bool hold) {
    const bool timed = (w.flags & MU_TIMER) != 0;
    const bool program = watch_input && timed;
    if (quit_at_event_wait(watch_input)) return Result{};
    // A wait that may end before it waits at all shows the screen first.
    if (!program || w.timer_ms == 0) host::keep_alive();
    const uint32_t start = host::display_now_ms();
    Result r;
    bool input = false;
    for (;;) {
        // A quit that came during the wait: the ports may have read more
        // meanwhile, which the accessory takes first, as above.
        if (quit_at_event_wait(watch_input)) return Result{};
        host::display_paste_first(true);
        uint16_t got = ready(w);
        if (!got && state().keys.empty()) feed_paste();
        if (!got && !host::events().empty()) got = consume(w, r) | ready(w);
        // One look at the clock per round, again only after a repeat fired
        // (the talk loop comes here every 2 ms).
        uint32_t now = host::display_now_ms();
        if (!got && host::events().empty() && windows_repeat_fire(now)) {
            got = ready(w);
            now = host::display_now_ms();
        }
        bool timer_due = !hold && timed && now - start >= w.timer_ms;
        if (timer_due && host::events().empty()) got |= MU_TIMER;
        if (got) {
            if (quit_at_event_wait(watch_input)) return Result{};
            if ((got & MU_BUTTON) && r.clicks == 0) r.clicks = 1;
            r.events = got;
            return r;
        }
        // A quit that came while a menu or a drag ran is taken at the top.
        if (!host::events().empty() || host::quit_requested()) continue;
        if (input) {
            r.events = 0;
            return r;
        }
        int wait_ms = -1;
        if (timed && !hold)
            wait_ms = static_cast<int>(std::min<uint32_t>(w.timer_ms - (now - start), 1u << 30));
        int repeat_ms = windows_repeat_ms(now);
        if (repeat_ms >= 0 && (wait_ms < 0 || repeat_ms < wait_ms)) wait_ms = repeat_ms;
        if (program)
            input = host::wait_for_program(wait_ms) == host::WaitEnd::ProgramInput;
        else
            host::display_wait(wait_ms);
    }
}

Result wait_for(const Wait& w, bool watch_input = false) {
    const int timer =
        (w.flags & MU_TIMER) ? static_cast<int>(std::min<uint32_t>(w.timer_ms, 1u << 30)) : -1;
    const bool hold = host::program_wait_begins(watch_input ? timer : -1, kind_of(w));
    Result r = wait_for_events(w, watch_input, hold);
    host::program_wait_ends(watch_input && r.events == MU_TIMER);
    return r;
}

void take_message(int16_t* buffer) {
    EventState& s = state();
    if (s.messages.empty()) return;
    if (buffer) std::copy(s.messages.front().begin(), s.messages.front().end(), buffer);
    s.messages.pop_front();
}

}  // namespace
}  // namespace host::aes

using host::aes::Wait;

int16_t evnt_multi(uint16_t flags, int16_t clicks, int16_t button_mask, int16_t button_state,
                   int16_t m1_flag, int16_t m1_x, int16_t m1_y, int16_t m1_w, int16_t m1_h,
                   int16_t m2_flag, int16_t m2_x, int16_t m2_y, int16_t m2_w, int16_t m2_h,
                   int16_t* msg_buffer, uint16_t timer_low, uint16_t timer_high, int16_t* mouse_x,
                   int16_t* mouse_y, int16_t* button, int16_t* kstate, int16_t* key,
                   int16_t* clicks_out) {
    using namespace host::aes;
    if (host::trace_on())
        host::trace_call("evnt_multi",
                         {flags, clicks, button_mask, button_state, m1_flag, m1_x, m1_y, m1_w, m1_h,
                          m2_flag, m2_x, m2_y, m2_w, m2_h, timer_low, timer_high});
    Wait w;
    w.flags = flags;
    w.clicks = std::max<int16_t>(clicks, 1);
    w.mask = button_mask;
    w.state = button_state;
    w.m_flag[0] = m1_flag;
    w.m_rect[0] = GRect{m1_x, m1_y, m1_w, m1_h};
    w.m_flag[1] = m2_flag;
    w.m_rect[1] = GRect{m2_x, m2_y, m2_w, m2_h};
    w.timer_ms = static_cast<uint32_t>(timer_low) | (static_cast<uint32_t>(timer_high) << 16);
    host::aes::Result r = host::aes::wait_for(w, true);

    EventState& s = host::aes::state();
    uint16_t key_state = s.mouse.kstate;
    int16_t key_word = 0;
    if (r.events & MU_KEYBD) {
        host::InputEvent k = s.keys.front();
        s.keys.pop_front();
        key_word = static_cast<int16_t>(k.key);
        key_state = k.kstate;
    }
    if (r.events & MU_MESAG) host::aes::take_message(msg_buffer);
    if (mouse_x) *mouse_x = s.mouse.x;
    if (mouse_y) *mouse_y = s.mouse.y;
    if (button) *button = static_cast<int16_t>(s.mouse.buttons);
    if (kstate) *kstate = static_cast<int16_t>(key_state);
    if (key) *key = key_word;
    if (clicks_out) *clicks_out = (r.events & MU_BUTTON) ? r.clicks : 0;
    return static_cast<int16_t>(r.events);
}

int16_t evnt_mesag(int16_t* msg_buffer) {
    if (host::trace_on()) host::trace_call("evnt_mesag");
    Wait w;
    w.flags = MU_MESAG;
    host::aes::wait_for(w);
    host::aes::take_message(msg_buffer);
    return 1;
}

int16_t evnt_timer(uint16_t low, uint16_t high) {
    if (host::trace_on()) host::trace_call("evnt_timer", {low, high});
    Wait w;
    w.flags = MU_TIMER;
    w.timer_ms = static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16);
    host::aes::wait_for(w);
    return 1;
}

int16_t graf_mkstate(int16_t* x, int16_t* y, int16_t* buttons, int16_t* kstate) {
    if (host::trace_on()) host::trace_call("graf_mkstate");
    const host::aes::MouseState& m = host::aes::mouse();
    if (x) *x = m.x;
    if (y) *y = m.y;
    if (buttons) *buttons = static_cast<int16_t>(m.buttons);
    if (kstate) *kstate = static_cast<int16_t>(m.kstate);
    return 1;
}
