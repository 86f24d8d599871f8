// The display step.
//
// One drain of the port can bring many bytes and several line ends. The
// ring notes what changed since the last step (the line that was current
// then, from a column on, and every line begun since), and when the step
// ends every row of the window shows its ring line: it redraws the rows
// whose visible part changed (clearing the row first when text was erased),
// scrolls by one raster copy when the current line has moved one row below
// the window, and jumps with a full redraw when it lies further below or
// when the lines the view started at were dropped.
#include "view/display.h"

#include <cstring>

#include "common/globals.h"
#include "gem/aes.h"
#include "gem/vdi.h"
#include "view/draw.h"
#include "view/ring.h"
#include "view/view.h"

namespace {

ScreenRing& ring = screen_ring;
ViewState& view = view_state;

int16_t redraw_all = 0;  // the view moved without being drawn

// How many lines slot is before the current line: 0 for the current line.
int16_t age_of(int16_t slot) {
    return static_cast<int16_t>(ring_span(slot, ring.end, RING_SLOTS, 1) - 1);
}

// Whether the line the view starts at is gone: its slot is the free one,
// or lines were dropped and it holds one begun since the last step. (A view
// a message put on one of those is taken for gone as well; the jump that
// follows shows the current line, as the step would have shown it.)
bool first_line_gone() {
    const RingChanges& c = ring_changes();
    const int16_t age = age_of(view.first_line);
    return age < 0 || (c.dropped && age < c.lines_begun);
}

// The columns of a slot that changed since the last step: the line current
// then from the column it noted, a line begun since whole (its row was
// empty). False when none did.
bool changed_columns(int16_t slot, int16_t& lo, int16_t& hi) {
    const RingChanges& c = ring_changes();
    const int16_t age = age_of(slot);
    if (age < c.lines_begun) {
        lo = 0;
        hi = static_cast<int16_t>(std::strlen(ring.lines[slot]) - 1);
    } else if (age == c.lines_begun) {
        lo = c.lo;
        hi = age == 0 ? max16(c.hi, static_cast<int16_t>(ring.cursor_col - 1)) : c.hi;
    } else {
        return false;
    }
    return lo <= hi;
}

int16_t slot_of_row(int16_t k) { return static_cast<int16_t>((view.first_line + k) % RING_SLOTS); }

// Whether visible row k's changes can be seen in the columns on show.
bool row_changed(int16_t k) {
    int16_t lo, hi;
    if (!changed_columns(slot_of_row(k), lo, hi)) return false;
    return hi >= view.first_col && lo < view.first_col + view.cols;
}

// Draws visible row k anew: the row's character cells are cleared when text
// was erased, since a shorter line drawn in replace mode leaves the rest.
void redraw_row(int16_t k) {
    const RingChanges& c = ring_changes();
    if (c.erased && age_of(slot_of_row(k)) == c.lines_begun) {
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
    const int16_t current_row = static_cast<int16_t>(count - 1);
    const auto wanted = [&](int16_t k) {
        return row_changed(k) || (force_current_row && k == current_row);
    };
    bool any = false;
    for (int16_t k = 0; k < count && !any; ++k) any = wanted(k);
    if (!any) return;
    set_clip(1, view.work);
    wind_update(BEG_UPDATE);
    for (int16_t k = 0; k < count; ++k)
        if (wanted(k)) redraw_row(k);
    wind_update(END_UPDATE);
    set_clip(0, view.work);
}

void draw_whole_view() {
    wind_update(BEG_UPDATE);
    draw_all_lines(view.work);
    wind_update(END_UPDATE);
}

void jump_to_current_line() {
    view.first_line = ring_back(ring.end, RING_SLOTS, view.rows);
    draw_whole_view();
    view_resync();
}

void scroll_one_line() {
    view.first_line = static_cast<int16_t>((view.first_line + 1) % RING_SLOTS);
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
    cursor_off();
    const bool gone = first_line_gone();
    const bool all = redraw_all || ring_changes().cleared;
    const int16_t n = ring_span(view.first_line, ring.end, RING_SLOTS, 1);
    if (gone || all || n > view.rows) {
        if (!gone && !all && n == view.rows + 1)
            scroll_one_line();
        else if (n > view.rows || gone)
            jump_to_current_line();
        else
            draw_whole_view();
    } else if (text_changed) {
        redraw_changed_rows(n, transmitting != 0);
    }
    redraw_all = 0;
    ring_changes_shown();
    cursor_on();
}

void display_reset() {
    redraw_all = 0;
    ring_changes_shown();
}

void display_view_moved() { redraw_all = 1; }

void display_view_offset() {
    if (first_line_gone()) {
        view.first_line = ring.oldest;
        redraw_all = 1;
    }
    view.line_offset = ring_span(ring.oldest, view.first_line, RING_SLOTS, 1);
}
