// The talk loop: serve the open window while the user talks to the remote side.
//
// Index
//   1. The run's state
//   2. Following what changed in the ring
//   3. The display step
//   4. The poll step
//   5. The run
//
// One drain of the port can bring many bytes and several line ends. The
// display step therefore remembers which lines and columns changed since it
// last ran and, when it ends, every row of the window shows its ring line:
// it redraws the rows whose visible part changed (clearing the row first
// when text was erased), scrolls by one raster copy when the current line
// has moved one row below the window, and jumps with a full redraw when it
// lies further below or when the lines the view started at were dropped.
#include <cstdint>

#include "app/app.h"
#include "common/globals.h"
#include "dialogs/settings.h"
#include "files/modes.h"
#include "files/transfer.h"
#include "serial/port.h"
#include "serial/send.h"
#include "view/draw.h"
#include "view/ring.h"

namespace {

// ---------------------------------------------------------------------------
// 1. The run's state

constexpr uint16_t BASE_EVENTS = MU_KEYBD | MU_M1 | MU_MESAG | MU_TIMER;  // 0x35
constexpr uint16_t WAIT_MS = 2;
constexpr uint16_t DATA_WAITING = 0x100;
constexpr uint16_t KEY_END_TALK = 26;  // Ctrl-Z typed as Alt + keypad 0 2 6

// Per ring slot: the columns changed since the last display step (lo > hi:
// none), and whether text there was erased (the row must be cleared first).
struct SlotChange {
    int16_t lo;
    int16_t hi;
    int16_t erased;
};

struct TalkState {
    int16_t text_changed;
    int16_t end_requested;
    uint16_t event_mask;
    // Lines are numbered from the start of the run; the ring keeps the
    // newest 79, so a number tells whether a slot still holds the same line.
    int32_t current_serial;  // number of the current line
    int32_t first_serial;    // number of the line at first_line
    int32_t dirty_from;      // oldest line changed since the last display step, or -1
    int16_t redraw_all;      // the view moved without being drawn
    SlotChange change[RING_SLOTS];
    char line[80];  // one line of the file being transmitted
};

TalkState talk;

ScreenRing& ring = screen_ring;
ViewState& view = view_state;

void clear_changes() {
    talk.dirty_from = -1;
    for (SlotChange& c : talk.change) c = {RING_WIDTH, -1, 0};
}

// ---------------------------------------------------------------------------
// 2. Following what changed in the ring

void note_change(int16_t slot, int16_t lo, int16_t hi, int16_t erased) {
    if (talk.dirty_from < 0) talk.dirty_from = talk.current_serial;
    SlotChange& c = talk.change[slot];
    c.lo = min16(c.lo, lo);
    c.hi = max16(c.hi, hi);
    if (erased) c.erased = 1;
}

// A new line may have started, by the talk loop's own change or by
// something outside it (the end of a transmission, the echo alert's stop
// answer): it gets the next number, and its reused slot starts clean.
void follow_line_change(int16_t before_line) {
    if (ring.current == before_line) return;
    ++talk.current_serial;
    talk.change[ring.current] = {RING_WIDTH, -1, 0};
    if (talk.dirty_from < 0) talk.dirty_from = talk.current_serial;
}

// Every ring change the talk loop makes goes through here, so the display
// step knows what to draw. A call advances the ring by at most one line.
void put_char(int16_t ch) {
    int16_t before_line = ring.current;
    int16_t before_col = ring.cursor_col;
    ring_put_char(ch);
    if (ring.current != before_line) {
        follow_line_change(before_line);
        if (ring.cursor_col > 0) note_change(ring.current, 0, 0, 0);  // wrapped: column 0
    } else if (ring.cursor_col > before_col) {
        note_change(ring.current, before_col, before_col, 0);
    } else if (ring.cursor_col < before_col) {
        note_change(ring.current, ring.cursor_col, before_col, 1);
    }
}

void put_string(const char* s) {
    for (; *s != '\0'; ++s) put_char(static_cast<unsigned char>(*s));
}

int32_t oldest_serial() {
    return talk.current_serial - (ring_span(ring.oldest, ring.end, RING_SLOTS, 0) - 1);
}

// first_line was set by someone else (a message, the end of a transmission):
// give it its number again.
void renumber_first_line() {
    talk.first_serial =
        talk.current_serial - (ring_span(view.first_line, ring.end, RING_SLOTS, 1) - 1);
}

// ---------------------------------------------------------------------------
// 3. The display step

// Whether visible row k's changes can be seen in the columns on show.
bool row_changed(int16_t k) {
    if (talk.dirty_from < 0) return false;
    if (talk.first_serial + k < talk.dirty_from) return false;
    const SlotChange& c = talk.change[(view.first_line + k) % RING_SLOTS];
    if (c.lo > c.hi) return false;
    return c.hi >= view.first_col && c.lo < view.first_col + view.cols;
}

// Draws visible row k anew: the row's character cells are cleared when text
// was erased, since a shorter line drawn in replace mode leaves the rest.
void redraw_row(int16_t k) {
    int16_t slot = static_cast<int16_t>((view.first_line + k) % RING_SLOTS);
    if (talk.change[slot].erased) {
        int16_t top = static_cast<int16_t>(view.work.y + (k + 1) * view.cell_h - text_height);
        int16_t points[4] = {view.work.x, top, static_cast<int16_t>(view.work.x + view.work.w - 1),
                             static_cast<int16_t>(top + view.cell_h - 1)};
        vsf_interior(vdi_handle, 1);
        vsf_color(vdi_handle, 0);
        if (view.mouse_in_work) graf_mouse(M_OFF, nullptr);
        vr_recfl(vdi_handle, points);
        if (view.mouse_in_work) graf_mouse(M_ON, nullptr);
    }
    draw_one_line(k);
}

// Redraws the changed rows among the first count visible rows.
void redraw_changed_rows(int16_t count, bool force_current_row) {
    int16_t current_row = static_cast<int16_t>(talk.current_serial - talk.first_serial);
    bool any = false;
    for (int16_t k = 0; k < count && !any; ++k)
        any = row_changed(k) || (force_current_row && k == current_row);
    if (!any) return;
    set_clip(1, view.work);
    wind_update(BEG_UPDATE);
    for (int16_t k = 0; k < count; ++k) {
        if (row_changed(k) || (force_current_row && k == current_row)) redraw_row(k);
    }
    wind_update(END_UPDATE);
    set_clip(0, view.work);
}

void jump_to_current_line() {
    view.first_line = ring_back(ring.end, RING_SLOTS, view.rows);
    talk.first_serial = talk.current_serial - (view.rows - 1);
    wind_update(BEG_UPDATE);
    draw_all_lines(view.work);
    wind_update(END_UPDATE);
    view_resync();
    talk.redraw_all = 0;
}

void scroll_one_line() {
    view.first_line = static_cast<int16_t>((view.first_line + 1) % RING_SLOTS);
    ++talk.first_serial;
    // The slider follows the line actually shown, so it never runs past its
    // range once the ring is full.
    view.line_offset = ring_span(ring.oldest, view.first_line, RING_SLOTS, 1);
    view.v_pos = static_cast<int16_t>(view.line_offset * view.v_scale);
    wind_set(window_handle, WF_VSLIDE, view.v_pos, 0, 0, 0);
    scroll_up_one_line();
    // The raster copy moved the old pixels up: rows that changed above the
    // new one are drawn again.
    redraw_changed_rows(static_cast<int16_t>(view.rows - 1), false);
}

void display_step() {
    cursor_off();
    bool dropped = talk.first_serial < oldest_serial();
    int32_t n = talk.current_serial - talk.first_serial + 1;
    if (dropped || talk.redraw_all || n > view.rows) {
        if (!dropped && !talk.redraw_all && n == view.rows + 1)
            scroll_one_line();
        else if (n > view.rows || dropped)
            jump_to_current_line();
        else {
            wind_update(BEG_UPDATE);
            draw_all_lines(view.work);
            wind_update(END_UPDATE);
            talk.redraw_all = 0;
        }
    } else if (talk.text_changed) {
        redraw_changed_rows(static_cast<int16_t>(n), transmit_active != 0);
    }
    talk.text_changed = 0;
    clear_changes();
    cursor_on();
}

// ---------------------------------------------------------------------------
// 4. The poll step

void receive_waiting_bytes() {
    const int16_t port = port_settings.port_number;
    if (!(port_status(port) & DATA_WAITING)) return;
    cursor_off();
    do {
        uint16_t r = port_receive(port);
        if (r < 256) {
            int16_t b = static_cast<int16_t>(r);
            put_char(b);
            if (link_options.echo_mode) port_send(port, b);
            if (capture_active) {
                capture_byte(static_cast<unsigned char>(b));
                if (link_options.add_linefeed && b == 13) capture_byte(10);
            }
        }
        talk.text_changed = 1;  // a dropped line error counts as a change too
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

void transmit_one_line() {
    cursor_off();
    int16_t before_line = ring.current;
    if (tf_at_end(transfer_file.handle) == 0) {
        tf_read_line(transfer_file.handle, talk.line, 80);
        if (link_options.no_local_echo == 0) {
            put_char(link_options.newline_char);
            put_string(talk.line);
            talk.text_changed = 1;
        }
        before_line = ring.current;
        serial_send_line(talk.line);  // the echo alert's stop answer ends the transmission
        follow_line_change(before_line);
    } else {
        int16_t before_first = view.first_line;
        if (ring_span(ring.oldest, ring.end, RING_SLOTS, 0) > view.rows)
            view.first_line = ring_back(ring.end, RING_SLOTS, view.rows);
        else
            view.first_line = ring.oldest;
        if (view.first_line != before_first) talk.redraw_all = 1;
        renumber_first_line();
        stop_transmit();
        follow_line_change(before_line);
    }
    cursor_on();
}

void send_typed_key(int16_t key) {
    int16_t k = static_cast<int16_t>(key & 0xFF);
    cursor_off();
    if (link_options.no_local_echo == 0) {
        put_char(k);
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
        if (talk.first_serial < oldest_serial()) {
            // The lines the view started at are gone: start it at the oldest
            // kept line, and draw it all at the next display step.
            view.first_line = ring.oldest;
            talk.redraw_all = 1;
            renumber_first_line();
        }
        view.line_offset = ring_span(ring.oldest, view.first_line, RING_SLOTS, 1);
        int16_t before_line = ring.current;
        int16_t r = handle_message();  // stopping a transmission starts a new line
        if (r != 0) {
            view.mouse_in_work = 1;
            return r;
        }
        follow_line_change(before_line);
        renumber_first_line();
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
// 5. The run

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
    talk.current_serial = 0;
    talk.first_serial = 0;
    talk.redraw_all = 0;
    clear_changes();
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
        display_step();
        do {
            if (poll_step() != 0) return -1;
        } while (!talk.text_changed && !talk.end_requested);
        if (talk.end_requested) break;
    }
    view.mouse_in_work = 1;
    return 0;
}
