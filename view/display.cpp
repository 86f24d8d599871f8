// The display step and the change tracking that drives it.
//
// One drain of the port can bring many bytes and several line ends. The
// display step therefore remembers which lines and columns changed since it
// last ran and, when it ends, every row of the window shows its ring line:
// it redraws the rows whose visible part changed (clearing the row first
// when text was erased), scrolls by one raster copy when the current line
// has moved one row below the window, and jumps with a full redraw when it
// lies further below or when the lines the view started at were dropped.
#include "view/display.h"

#include "common/globals.h"
#include "gem/aes.h"
#include "gem/vdi.h"
#include "view/draw.h"
#include "view/ring.h"
#include "view/view.h"

// No run until a character begins one.
DisplayChanges display_changes = {.current_serial = 0,
                                  .first_serial = 0,
                                  .dirty_from = -1,
                                  .redraw_all = 0,
                                  .run_slot = -1,
                                  .run_col = 0,
                                  .change = {}};

namespace {

DisplayChanges& changes = display_changes;

ScreenRing& ring = screen_ring;
ViewState& view = view_state;

void clear_changes() {
    changes.dirty_from = -1;
    changes.run_slot = -1;
    for (SlotChange& c : changes.change) c = {RING_WIDTH, -1, 0};
}

// ---------------------------------------------------------------------------
// Following what changed in the ring

void note_change(int16_t slot, int16_t lo, int16_t hi, int16_t erased) {
    if (changes.dirty_from < 0) changes.dirty_from = changes.current_serial;
    SlotChange& c = changes.change[slot];
    c.lo = min16(c.lo, lo);
    c.hi = max16(c.hi, hi);
    if (erased) c.erased = 1;
}

// The run's last column goes into its slot's note, and the run ends.
void end_run() {
    if (changes.run_slot < 0) return;
    SlotChange& c = changes.change[changes.run_slot];
    c.hi = max16(c.hi, static_cast<int16_t>(changes.run_col - 1));
    changes.run_slot = -1;
}

}  // namespace

// A new line may have started, by the talk loop's own change or by
// something outside it (the end of a transmission, the echo alert's stop
// answer): it gets the next number, and its reused slot starts clean.
void display_follow_line_change(int16_t before_line) {
    if (ring.current == before_line) return;
    end_run();
    ++changes.current_serial;
    changes.change[ring.current] = {RING_WIDTH, -1, 0};
    if (changes.dirty_from < 0) changes.dirty_from = changes.current_serial;
}

// Every ring change the talk loop makes goes through here (or through the
// inline run of display.h), so the display step knows what to draw. A call
// advances the ring by at most one line.
void display_put_char_noting(int16_t ch) {
    end_run();
    int16_t before_line = ring.current;
    int16_t before_col = ring.cursor_col;
    ring_put_char(ch);
    bool stored = false;  // a character went in just before the cursor
    if (ring.current != before_line) {
        display_follow_line_change(before_line);
        stored = ring.cursor_col > 0;  // wrapped: column 0
        if (stored) note_change(ring.current, 0, 0, 0);
    } else if (ring.cursor_col > before_col) {
        stored = true;
        note_change(ring.current, before_col, before_col, 0);
    } else if (ring.cursor_col < before_col) {
        note_change(ring.current, ring.cursor_col, before_col, 1);
    }
    // What is stored right after that character extends its note.
    if (stored) {
        changes.run_slot = ring.current;
        changes.run_col = ring.cursor_col;
    }
}

void display_put_string(const char* s) {
    for (; *s != '\0'; ++s) display_put_char(static_cast<unsigned char>(*s));
}

namespace {

int32_t oldest_serial() {
    return changes.current_serial - (ring_span(ring.oldest, ring.end, RING_SLOTS, 0) - 1);
}

}  // namespace

// first_line was set by someone else (a message, the end of a transmission):
// give it its number again.
void display_renumber_first_line() {
    changes.first_serial =
        changes.current_serial - (ring_span(view.first_line, ring.end, RING_SLOTS, 1) - 1);
}

// ---------------------------------------------------------------------------
// The display step

namespace {

// Whether visible row k's changes can be seen in the columns on show.
bool row_changed(int16_t k) {
    if (changes.dirty_from < 0) return false;
    if (changes.first_serial + k < changes.dirty_from) return false;
    const SlotChange& c = changes.change[(view.first_line + k) % RING_SLOTS];
    if (c.lo > c.hi) return false;
    return c.hi >= view.first_col && c.lo < view.first_col + view.cols;
}

// Draws visible row k anew: the row's character cells are cleared when text
// was erased, since a shorter line drawn in replace mode leaves the rest.
void redraw_row(int16_t k) {
    int16_t slot = static_cast<int16_t>((view.first_line + k) % RING_SLOTS);
    if (changes.change[slot].erased) {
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
    int16_t current_row = static_cast<int16_t>(changes.current_serial - changes.first_serial);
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
    changes.first_serial = changes.current_serial - (view.rows - 1);
    wind_update(BEG_UPDATE);
    draw_all_lines(view.work);
    wind_update(END_UPDATE);
    view_resync();
    changes.redraw_all = 0;
}

void scroll_one_line() {
    view.first_line = static_cast<int16_t>((view.first_line + 1) % RING_SLOTS);
    ++changes.first_serial;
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

}  // namespace

void display_step(int16_t text_changed, int16_t transmitting) {
    end_run();
    cursor_off();
    bool dropped = changes.first_serial < oldest_serial();
    int32_t n = changes.current_serial - changes.first_serial + 1;
    if (dropped || changes.redraw_all || n > view.rows) {
        if (!dropped && !changes.redraw_all && n == view.rows + 1)
            scroll_one_line();
        else if (n > view.rows || dropped)
            jump_to_current_line();
        else {
            wind_update(BEG_UPDATE);
            draw_all_lines(view.work);
            wind_update(END_UPDATE);
            changes.redraw_all = 0;
        }
    } else if (text_changed) {
        redraw_changed_rows(static_cast<int16_t>(n), transmitting != 0);
    }
    clear_changes();
    cursor_on();
}

void display_reset() {
    changes.current_serial = 0;
    changes.first_serial = 0;
    changes.redraw_all = 0;
    clear_changes();
}

int16_t display_lines_dropped() { return changes.first_serial < oldest_serial() ? 1 : 0; }

void display_view_moved() { changes.redraw_all = 1; }
