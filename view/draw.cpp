#include "view/draw.h"

#include <cstdint>

#include "common/globals.h"
#include "gem/aes.h"
#include "gem/vdi.h"
#include "view/ring.h"
#include "view/view.h"

MFDB scroll_source_form = {};
MFDB scroll_target_form = {};

namespace {

constexpr int16_t BACKGROUND = 0;
constexpr int16_t FOREGROUND = 1;
constexpr int16_t LAST_COL = RING_WIDTH - 1;

void hide_pointer() { graf_mouse(M_OFF, nullptr); }
void show_pointer() { graf_mouse(M_ON, nullptr); }

// Drawing over the work area hides the pointer only while it is there.
void hide_pointer_in_work() {
    if (view_state.mouse_in_work == 1) hide_pointer();
}
void show_pointer_in_work() {
    if (view_state.mouse_in_work == 1) show_pointer();
}

void set_fill_background() {
    vsf_interior(vdi_handle, FIS_SOLID);
    vsf_color(vdi_handle, BACKGROUND);
}

void set_text_lines() {
    vsl_color(vdi_handle, FOREGROUND);
    vswr_mode(vdi_handle, MD_REPLACE);
    vsl_type(vdi_handle, 1);  // solid
    vswr_mode(vdi_handle, MD_REPLACE);
}

void fill(const Rect& r) {
    int16_t points[4];
    rect_to_points(r, points);
    vr_recfl(vdi_handle, points);
}

// Visible row k shows its slot from first_col on; its baseline is the
// lowest pixel line of the row's cell band.
void draw_row(int16_t k, int16_t slot) {
    const ViewState& v = view_state;
    int16_t col = v.first_col;
    if (col < 0 || col > LAST_COL) col = LAST_COL;  // column 79 is always NUL: an empty line
    int16_t baseline = static_cast<int16_t>(v.work.y - 1 + (k + 1) * v.cell_h);
    v_gtext(vdi_handle, v.work.x, baseline, &screen_ring.lines[slot][col]);
}

int16_t next_slot(int16_t slot) { return static_cast<int16_t>((slot + 1) % RING_SLOTS); }

// Walks the visible lines from first_line, drawing every row or only row
// `only`. The walk ends after row `rows` (a partly visible row at the
// bottom) or before the slot at oldest or end.
void walk_rows(bool every, int16_t only) {
    const ScreenRing& ring = screen_ring;
    int16_t slot = view_state.first_line;
    for (int16_t k = 0;; ++k) {
        if (every || k == only) draw_row(k, slot);
        if (!every && k == only) return;
        int16_t next = next_slot(slot);
        if (k >= view_state.rows || next == ring.oldest || next == ring.end) return;
        slot = next;
    }
}

void draw_cursor_at_ring(int16_t colour) {
    const ViewState& v = view_state;
    draw_cursor(static_cast<int16_t>(screen_ring.cursor_col - v.first_col),
                ring_span(v.first_line, screen_ring.end, RING_SLOTS, 1), colour);
}

void first_piece(int16_t handle, Rect& r) {
    r = {0, 0, 0, 0};
    wind_get(handle, WF_FIRSTXYWH, &r.x, &r.y, &r.w, &r.h);
}

void next_piece(int16_t handle, Rect& r) {
    r = {0, 0, 0, 0};
    wind_get(handle, WF_NEXTXYWH, &r.x, &r.y, &r.w, &r.h);
}

}  // namespace

void clear_work_area(const Rect& clip) {
    set_clip(1, clip);
    set_fill_background();
    hide_pointer();
    fill(view_state.work);
    show_pointer();
    set_clip(0, clip);
}

void draw_all_lines(const Rect& clip) {
    set_clip(1, clip);
    set_fill_background();
    hide_pointer_in_work();
    fill(view_state.work);
    set_text_lines();
    walk_rows(true, 0);
    show_pointer_in_work();
    set_clip(0, clip);
}

void draw_one_line(int16_t k) {
    set_fill_background();
    set_text_lines();
    hide_pointer_in_work();
    walk_rows(false, k);
    show_pointer_in_work();
}

void copy_raster(int16_t mode, const Rect& from, const MFDB& from_form, const Rect& to,
                 const MFDB& to_form) {
    int16_t points[8];
    rect_to_points(from, points);
    rect_to_points(to, points + 4);
    vro_cpyfm(vdi_handle, mode, points, &from_form, &to_form);
}

void scroll_up_one_line() {
    const ViewState& v = view_state;
    wind_update(BEG_UPDATE);
    hide_pointer();
    int16_t clear_points[4];
    rect_to_points(v.scroll_clear, clear_points);
    // The pixel rows above the first row's cell: the copy brings the bottom
    // of the line that scrolled out into them.
    const Rect top_band = {v.work.x, v.work.y, v.work.w,
                           max16(0, static_cast<int16_t>(v.cell_h - text_height))};
    Rect r;
    for (first_piece(window_handle, r); r.w != 0 && r.h != 0; next_piece(window_handle, r)) {
        if (rect_intersect(v.work, r) != 1) continue;
        if (r.y + r.h == v.work.y + v.work.h) {
            // The piece reaches the bottom: move its text up one row, clear
            // the bottom band and draw the new last row.
            set_clip(1, r);
            copy_raster(S_ONLY, v.scroll_from, scroll_source_form, v.scroll_to, scroll_target_form);
            vr_recfl(vdi_handle, clear_points);
            if (top_band.h > 0) fill(top_band);
            draw_one_line(static_cast<int16_t>(v.rows - 1));
            set_clip(0, r);
        } else {
            draw_all_lines(r);  // its lower rows are not on the screen to copy from
        }
    }
    graf_mouse(ARROW, nullptr);
    show_pointer();
    wind_update(END_UPDATE);
}

void draw_cursor(int16_t col, int16_t row, int16_t colour) {
    const ViewState& v = view_state;
    int16_t x = static_cast<int16_t>(v.work.x + col * v.cell_w + 1);
    int16_t below = static_cast<int16_t>(v.work.y + row * v.cell_h + 1);
    int16_t points[4] = {x, below, x, static_cast<int16_t>(below - v.cell_h + 1)};
    wind_update(BEG_UPDATE);
    vsl_color(vdi_handle, colour);
    vswr_mode(vdi_handle, MD_REPLACE);
    vsl_type(vdi_handle, 1);
    vsl_width(vdi_handle, 1);
    hide_pointer();
    set_clip(1, v.work);
    v_pline(vdi_handle, 2, points);
    set_clip(0, v.work);
    show_pointer();
    wind_update(END_UPDATE);
}

void cursor_on() { draw_cursor_at_ring(FOREGROUND); }
void cursor_off() { draw_cursor_at_ring(BACKGROUND); }

void redraw_window(int16_t handle, const Rect& area) {
    wind_update(BEG_UPDATE);
    hide_pointer();
    Rect r;
    for (first_piece(handle, r); r.w != 0 && r.h != 0; next_piece(handle, r)) {
        if (rect_intersect(area, r) == 1 && handle == window_handle) draw_all_lines(r);
    }
    show_pointer();
    wind_update(END_UPDATE);
}
