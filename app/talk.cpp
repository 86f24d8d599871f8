// The talk loop: serve the open window while the user talks to the remote side.
//
// Index
//   1. The run's state
//   2. The poll step
//   3. The run
//
// Every ring change goes through the display step's tracking (view/display.h),
// which draws what changed once per round.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/app.h"
#include "common/globals.h"
#include "dialogs/settings.h"
#include "files/modes.h"
#include "files/transfer.h"
#include "serial/port.h"
#include "serial/send.h"
#include "view/display.h"
#include "view/draw.h"
#include "view/ring.h"

namespace {

// ---------------------------------------------------------------------------
// 1. The run's state

constexpr uint16_t BASE_EVENTS = MU_KEYBD | MU_M1 | MU_MESAG | MU_TIMER;  // 0x35
constexpr uint16_t WAIT_MS = 2;
constexpr uint16_t DATA_WAITING = 0x100;
constexpr uint16_t KEY_END_TALK = 26;  // Ctrl-Z typed as Alt + keypad 0 2 6

struct TalkState {
    int16_t text_changed;
    int16_t end_requested;
    uint16_t event_mask;
    char line[80];  // one line of the file being transmitted
};

TalkState talk;

ScreenRing& ring = screen_ring;
ViewState& view = view_state;

// ---------------------------------------------------------------------------
// 2. The poll step

// Where each received byte goes besides the window. Nothing the ring, the
// display or a store into the capture's block does changes these, so a
// drain reads them once; a send or a capture write through the file may (a
// failed write ends the capture), so they are read again after those.
struct ByteRoutes {
    int16_t echo;
    int16_t capture;
    int16_t add_linefeed;
};

ByteRoutes byte_routes() {
    return {link_options.echo_mode, capture_active, link_options.add_linefeed};
}

void capture_received(ByteRoutes& routes, unsigned char b) {
    if (capture_into_block(b)) return;
    capture_byte_through_file(b);
    routes = byte_routes();
}

void take_received(ByteRoutes& routes, int16_t port, uint16_t r) {
    if (r >= 256) return;  // a line error: dropped
    const int16_t b = static_cast<int16_t>(r);
    display_put_char(b);
    if (routes.echo) {
        port_send(port, b);
        routes = byte_routes();
    }
    if (routes.capture) {
        capture_received(routes, static_cast<unsigned char>(b));
        if (b == 13 && routes.add_linefeed && routes.capture) capture_received(routes, 10);
    }
}

// How many of the n results from p, one after another, are plain
// characters: received without a line error and stored as they stand. A
// block at a time; the block that holds another result, one by one.
std::size_t plain_results(const uint16_t* p, std::size_t n, int16_t newline_char) {
    std::size_t k = 0;
    while (n - k >= RING_PLAIN_BLOCK) {
        const int plain = ring_plain_prefix(p + k, newline_char);
        k += static_cast<std::size_t>(plain);
        if (plain < RING_PLAIN_BLOCK) return k;
    }
    while (k < n && ring_plain_code(p[k], newline_char)) ++k;
    return k;
}

// The bulk of a flood: the bytes the port holds already, each a plain
// character that extends the display's run and, while a capture runs, fits
// in its block, taken as take_received takes them, a stretch of them at a
// time with every position in a local and no call. True when it received a
// byte it cannot take (in r, for take_received); false once no byte waits
// in what the port holds. Echoed bytes all go the general way.
bool take_plain_run(int16_t port, const ByteRoutes& routes, uint16_t& r) {
    if (routes.echo) return false;
    PortRun in = port_run_begin(port);
    DisplayRun shown = display_run_begin();
    CaptureRun kept = capture_run_begin();
    const bool capturing = routes.capture != 0;
    // The run, and the capture's block, stop taking after this many.
    std::ptrdiff_t room = display_run_room(shown);
    if (capturing) room = std::min<std::ptrdiff_t>(room, kept.room);
    // While calls are recorded the port holds its bounds below the next one.
    const std::ptrdiff_t waiting = std::max<std::ptrdiff_t>(0, in.ready - in.next);
    const auto taken = static_cast<int16_t>(plain_results(
        in.next, static_cast<std::size_t>(std::min(room, waiting)), shown.newline_char));
    display_run_put_taken(shown, in.next, taken);
    if (capturing) capture_run_put_all(kept, in.next, taken);
    in.next += taken;
    // The byte after them, if one waits, is received and refused.
    const bool refused = in.next < in.ready;
    if (refused) r = *in.next++;
    capture_run_end(kept);
    display_run_end(shown);
    port_run_end(port, in);
    return refused;
}

// A function of its own, so that the drain's values keep to registers. Each
// receive follows the status that saw its byte, in one turn of the loop.
[[gnu::noinline]] void receive_waiting_bytes() {
    const int16_t port = port_settings.port_number;
    if (!(port_status(port) & DATA_WAITING)) return;
    cursor_off();
    talk.text_changed = 1;  // for every byte read, a dropped line error too
    ByteRoutes routes = byte_routes();
    uint16_t r = port_receive(port);
    for (;;) {
        take_received(routes, port, r);
        if (take_plain_run(port, routes, r)) continue;
        if (!(port_status(port) & DATA_WAITING)) break;
        r = port_receive(port);
    }
    cursor_on();
}

void mouse_entered_or_left() {
    view.mouse_in_work = static_cast<int16_t>(1 - view.mouse_in_work);
    if (view.mouse_in_work)
        talk.event_mask |= MU_BUTTON;
    else
        talk.event_mask &= static_cast<uint16_t>(~MU_BUTTON);
}

void transmit_one_line() {
    cursor_off();
    int16_t before_line = ring.current;
    if (tf_at_end(transfer_file.handle) == 0) {
        tf_read_line(transfer_file.handle, talk.line, 80);
        const bool shown = link_options.no_local_echo == 0;
        if (shown) {
            display_put_char(link_options.newline_char);
            talk.text_changed = 1;
        }
        // Each byte shows once it went out: a line that stopped taking data
        // (which ends the transmission) shows only what it took. The echo
        // alert's stop answer ends the transmission too.
        before_line = ring.current;
        serial_send_line(talk.line, shown ? display_put_char : nullptr);
        display_follow_line_change(before_line);
    } else {
        int16_t before_first = view.first_line;
        if (ring_span(ring.oldest, ring.end, RING_SLOTS, 0) > view.rows)
            view.first_line = ring_back(ring.end, RING_SLOTS, view.rows);
        else
            view.first_line = ring.oldest;
        if (view.first_line != before_first) display_view_moved();
        display_renumber_first_line();
        stop_transmit();
        display_follow_line_change(before_line);
    }
    cursor_on();
}

void send_typed_key(int16_t key) {
    int16_t k = static_cast<int16_t>(key & 0xFF);
    cursor_off();
    if (link_options.no_local_echo == 0) {
        display_put_char(k);
        if (capture_active) capture_byte(static_cast<unsigned char>(k));
    }
    cursor_on();
    serial_send_char(k);
    if (k == 13 && link_options.add_linefeed) {
        key = 10;
        serial_send_char(10);
        if (capture_active && link_options.no_local_echo == 0) capture_byte(10);
    }
    talk.text_changed = 1;
    if (static_cast<uint16_t>(key) == KEY_END_TALK) talk.end_requested = 1;
}

// Returns non-zero when a message ended the run.
int16_t poll_step() {
    receive_waiting_bytes();

    int16_t mouse_x, mouse_y, button, kstate, key, clicks;
    const Rect& work = view.work;
    uint16_t events = static_cast<uint16_t>(evnt_multi(
        talk.event_mask, 2, 1, 1, view.mouse_in_work, work.x, work.y, work.w, work.h, 0, 0, 0, 0, 0,
        msg_buffer, WAIT_MS, 0, &mouse_x, &mouse_y, &button, &kstate, &key, &clicks));

    if (events & MU_MESAG) {
        if (display_lines_dropped()) {
            // The lines the view started at are gone: start it at the oldest
            // kept line, and draw it all at the next display step.
            view.first_line = ring.oldest;
            display_view_moved();
            display_renumber_first_line();
        }
        view.line_offset = ring_span(ring.oldest, view.first_line, RING_SLOTS, 1);
        int16_t before_line = ring.current;
        int16_t before_first = view.first_line;
        // Stopping a transmission starts a new line, which moves the cursor:
        // the bar goes where it is now, not where it will be.
        cursor_off();
        int16_t r = handle_message();
        if (r != 0) {
            view.mouse_in_work = 1;
            return r;
        }
        display_follow_line_change(before_line);
        if (view.first_line == before_first && display_lines_dropped()) {
            // That new line dropped the line the view started at (a full
            // ring shown from its oldest line).
            view.first_line = ring.oldest;
            display_view_moved();
        }
        display_renumber_first_line();
        // A redraw or a scroll paints the text, not the cursor bar: draw it
        // again where it is (drawing it twice changes nothing).
        cursor_on();
    }
    if (events & MU_M1) mouse_entered_or_left();
    if (transmit_active)
        transmit_one_line();  // keys typed meanwhile are not sent
    else if (events & MU_KEYBD)
        send_typed_key(key);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// 3. The run

int16_t run_talk_loop() {
    talk.text_changed = 0;
    talk.end_requested = 0;
    if (port_dialog() == 0) {
        msg_buffer[0] = WM_CLOSED;
        handle_message();
        wind_update(END_UPDATE);
        return -1;
    }
    ring_clear();
    ring.end = 1;
    view.first_col = 0;
    view.line_offset = 0;
    ring.oldest = 0;
    ring.current = 0;
    view.first_line = 0;
    display_reset();
    graf_mouse(ARROW, nullptr);
    draw_all_lines(view.work);
    wind_update(END_UPDATE);
    talk.event_mask = BASE_EVENTS;
    int16_t x, y, buttons, kstate;
    graf_mkstate(&x, &y, &buttons, &kstate);
    const Rect& work = view.work;
    if (work.x <= x && x <= work.x + work.w && work.y <= y && y <= work.y + work.h) {
        view.mouse_in_work = 1;
        talk.event_mask |= MU_BUTTON;
    } else {
        view.mouse_in_work = 0;
    }

    for (;;) {
        display_step(talk.text_changed, transmit_active);
        talk.text_changed = 0;
        do {
            if (poll_step() != 0) return -1;
        } while (!talk.text_changed && !talk.end_requested);
        if (talk.end_requested) break;
    }
    view.mouse_in_work = 1;
    return 0;
}
