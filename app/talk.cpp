// The talk loop: serve the open window while the user talks to the remote side.
//
// Index
//   1. The run's state
//   2. The poll step
//   3. The run
//
// The ring notes what its changes touched; the display step draws that once
// per round (view/display.h).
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

void receive_waiting_bytes() {
    const int16_t port = port_settings.port_number;
    if (!(port_status(port) & DATA_WAITING)) return;
    cursor_off();
    talk.text_changed = 1;  // for every byte read, a dropped line error too
    do {
        uint16_t r = port_receive(port);
        if (r < 256) {
            int16_t b = static_cast<int16_t>(r);
            ring_put_char(b);
            if (link_options.echo_mode) serial_send_echo(b);
            if (capture_active) {
                capture_byte(static_cast<unsigned char>(b));
                if (b == 13 && link_options.add_linefeed) capture_byte(10);
            }
        }
    } while (port_status(port) & DATA_WAITING);
    cursor_on();
}

void mouse_entered_or_left() {
    view.mouse_in_work = static_cast<int16_t>(1 - view.mouse_in_work);
    if (view.mouse_in_work)
        talk.event_mask |= MU_BUTTON;
    else
        talk.event_mask &= static_cast<uint16_t>(~MU_BUTTON);
}

// The line shows whole before it goes out: what the echo alert's stop or
// a line that stops taking data leaves unsent is shown all the same.
void transmit_one_line() {
    cursor_off();
    if (tf_at_end(transfer_file.handle) == 0) {
        tf_read_line(transfer_file.handle, talk.line, 80);
        if (link_options.no_local_echo == 0) {
            ring_put_char(link_options.newline_char);
            ring_put_string(talk.line);
            talk.text_changed = 1;
        }
        serial_send_line(talk.line);
    } else {
        const int16_t first = ring_span(ring.oldest, ring.end, RING_SLOTS, 0) > view.rows
                                  ? ring_back(ring.end, RING_SLOTS, view.rows)
                                  : ring.oldest;
        if (first != view.first_line) {
            view.first_line = first;
            display_view_moved();
        }
        stop_transmit();
    }
    cursor_on();
}

void send_typed_key(int16_t key) {
    int16_t k = static_cast<int16_t>(key & 0xFF);
    cursor_off();
    if (link_options.no_local_echo == 0) {
        ring_put_char(k);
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
        // The dispatcher's scroll handling starts from the line shown.
        display_view_offset();
        // Stopping a transmission starts a new line, which moves the cursor:
        // the bar goes where it is now, not where it will be. After AC_CLOSE
        // there is no window to draw in.
        if (msg_buffer[0] != AC_CLOSE) cursor_off();
        int16_t r = handle_message();
        if (r != 0) {
            view.mouse_in_work = 1;
            return r;
        }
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
    ring_restart();
    view.first_col = 0;
    view.line_offset = 0;
    view.first_line = 0;
    graf_mouse(ARROW, nullptr);
    draw_all_lines(view.work);
    display_reset();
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
