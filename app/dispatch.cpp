// Message dispatch, menu commands and the window's geometry.
#include "app/app.h"
#include "common/globals.h"
#include "common/rsc_ids.h"
#include "dialogs/about.h"
#include "dialogs/driver.h"
#include "dialogs/settings.h"
#include "files/modes.h"
#include "gem/vdi.h"
#include "view/draw.h"
#include "view/ring.h"

// Acts on GEM messages in msg_buffer and keeps the window on the character grid. handle_message
// picks a branch by word 0, and its result tells outer_loop or the talk loop whether a window was
// opened, is gone, or neither. Placement messages snap the outer rectangle first, then
// new_work_area reads the resulting work area back and derives rectangles, columns, rows and
// sliders from it. A window_handle of 0 means no window, and the snapping divides by cell_h, which
// must be set by then.
Rect normal_rect = {0, 0, 0, 0};

namespace {

// Passed to both wind_create and wind_calc: if the two differed, the computed border would not fit
// the window.
constexpr uint16_t WINDOW_KIND = 0x0FFF;  // all twelve window parts
constexpr int16_t ANIMATION_BOX = 21;     // the grow and shrink boxes start and end here

const char window_title[] = " VEXA ";

// Only meaningful for messages that carry x, y, w and h in words 4 to 7.
Rect message_rect() { return Rect{msg_buffer[4], msg_buffer[5], msg_buffer[6], msg_buffer[7]}; }

// After a size, move or full: read the work area and derive the view from it.
// Nothing is drawn; the host sends WM_REDRAW for what must be painted.
void new_work_area() {
    Rect& work = view_state.work;
    wind_get(window_handle, WF_WORKXYWH, &work.x, &work.y, &work.w, &work.h);
    view_compute_rects();
    update_text_grid(work.w, work.h);
    view_recompute();
    view_send_sliders();
}

// Menu item 18 with no window open has nothing to close.
void closing_actions() {
    if (window_handle == 0) return;
    close_window_animated(window_handle, static_cast<int16_t>(4 * view_state.cell_w),
                          static_cast<int16_t>(view_state.cell_h / 2));
    wind_delete(window_handle);
    window_handle = 0;
}

// Returns 1 only when a window was really closed, since any non-zero result ends a running talk
// loop.
int16_t on_menu_selected() {
    if (handle_menu(msg_buffer[3], msg_buffer[4]) == 0) return 0;
    if (window_handle == 0) return 0;
    closing_actions();
    return 1;
}

// The height is snapped first because snap_y needs the final one. The left edge lands one pixel
// before a multiple of 16, and stays put when placed again: 47 snaps to 48, less 1 is 47.
void on_placed() {
    int16_t x = static_cast<int16_t>(snap_x16(msg_buffer[4]) - 1);
    int16_t h = snap_height(msg_buffer[7]);
    int16_t y = snap_y(msg_buffer[5], h);
    wind_set(msg_buffer[3], WF_CURRXYWH, x, y, msg_buffer[6], h);  // the width as it comes
    new_work_area();
}

int16_t on_accessory_open() {
    // With the window already open, the menu entry only brings it to the front; 0 lets the running
    // talk loop go on.
    if (msg_buffer[4] != acc_menu_id || window_handle != 0) {
        wind_set(window_handle, WF_TOP, 0, 0, 0, 0);
        return 0;
    }
    view_state.line_offset = 0;
    view_state.first_col = 0;
    view_state.first_line = 0;
    graf_mouse(BUSYBEE, nullptr);
    const Rect& desk = view_state.desk;
    // The size given here is the largest the window may take, which toggle_full reads back as
    // WF_FULLXYWH.
    window_handle = wind_create(WINDOW_KIND, static_cast<int16_t>(snap_x16(desk.x) - 1), desk.y,
                                desk.w, desk.h);
    if (window_handle == -1) {
        form_alert(1, alert_text(ALERT_NO_WINDOW));
        // Left at -1, the handle would pass the non-zero tests as an open window. Returning 1
        // rather than -1 keeps outer_loop from starting the talk loop.
        window_handle = 0;
        graf_mouse(ARROW, nullptr);  // the busy shape would otherwise stay
        return 1;
    }
    Rect r;
    initial_window_rect(r, 20, 10);
    open_window_animated(window_handle, static_cast<int16_t>(2 * view_state.cell_h),
                         static_cast<int16_t>(4 * view_state.cell_h), r);
    wind_set(window_handle, WF_NAME, window_title);
    wind_set(window_handle, WF_INFO, info_talk);
    Rect& work = view_state.work;
    wind_get(window_handle, WF_WORKXYWH, &work.x, &work.y, &work.w, &work.h);
    clear_work_area(work);
    view_compute_rects();
    update_text_grid(work.w, work.h);
    view_recompute();
    view_send_sliders();
    return -1;
}

}  // namespace

int16_t handle_message() {
    switch (msg_buffer[0]) {
        case MN_SELECTED: return on_menu_selected();
        case WM_REDRAW: redraw_window(msg_buffer[3], message_rect()); return 0;
        case WM_TOPPED: wind_set(msg_buffer[3], WF_TOP, 0, 0, 0, 0); return 0;
        case WM_CLOSED: closing_actions(); return 1;
        case WM_FULLED:
            toggle_full(msg_buffer[3]);
            new_work_area();
            return 0;
        case WM_ARROWED: scroll_arrowed(msg_buffer[4]); return 0;
        case WM_HSLID: scroll_hslid(msg_buffer[4]); return 0;
        case WM_VSLID: scroll_vslid(msg_buffer[4]); return 0;
        case WM_SIZED:
        case WM_MOVED: on_placed(); return 0;
        case AC_OPEN: return on_accessory_open();
        // Only the handle is forgotten: closing_actions would close and delete a window that is
        // already gone.
        case AC_CLOSE: window_handle = 0; return 1;  // GEM deletes the window itself
        default: return 0;
    }
}

// Closing is only reported, so the caller closes the window after the menu title is back to
// normal.
int16_t handle_menu(int16_t title, int16_t item) {
    int16_t result = 0;
    if (title == MENU_TITLE_FILE) {
        switch (item) {
            case MENU_CAPTURE_START: start_capture(); break;
            case MENU_CLOSE: result = 1; break;
            case MENU_CAPTURE_STOP: stop_capture(); break;
            case MENU_TRANSMIT_START: start_transmit(); break;
            case MENU_TRANSMIT_STOP: stop_transmit(); break;
            default: break;
        }
    } else if (title == MENU_TITLE_SETTINGS) {
        if (item == MENU_PORT)
            port_dialog();
        else if (item == MENU_OPTIONS)
            options_dialog();
    } else {
        about_dialog();
    }
    // GEM leaves the chosen title highlighted, so each path ends here.
    menu_tnormal(menu_tree, title, 1);
    return result;
}

int16_t open_window_animated(int16_t handle, int16_t from_x, int16_t from_y, const Rect& r) {
    graf_mouse(BUSYBEE, nullptr);
    graf_growbox(from_x, from_y, ANIMATION_BOX, ANIMATION_BOX, r.x, r.y, r.w, r.h);
    int16_t result = wind_open(handle, r.x, r.y, r.w, r.h);
    graf_mouse(ARROW, nullptr);
    return result;
}

// Reads the rectangle while the window is still open, for the shrink box. The handle stays
// allocated until closing_actions deletes it.
void close_window_animated(int16_t handle, int16_t to_x, int16_t to_y) {
    graf_mouse(BUSYBEE, nullptr);
    Rect r;
    wind_get(handle, WF_CURRXYWH, &r.x, &r.y, &r.w, &r.h);
    wind_close(handle);
    graf_shrinkbox(to_x, to_y, ANIMATION_BOX, ANIMATION_BOX, r.x, r.y, r.w, r.h);
    graf_mouse(ARROW, nullptr);
}

void toggle_full(int16_t handle) {
    graf_mouse(M_OFF, nullptr);
    Rect c;
    Rect f;
    wind_get(handle, WF_CURRXYWH, &c.x, &c.y, &c.w, &c.h);
    wind_get(handle, WF_FULLXYWH, &f.x, &f.y, &f.w, &f.h);
    // Must match the height set below, or a full window would never compare equal and could not be
    // toggled back. With 16-pixel cells, 381 becomes 370.
    f.h = snap_height(f.h);
    if (rect_equal(c, f)) {
        graf_shrinkbox(normal_rect.x, normal_rect.y, normal_rect.w, normal_rect.h, f.x, f.y, f.w,
                       f.h);
        wind_set(handle, WF_CURRXYWH, normal_rect.x, normal_rect.y, normal_rect.w, normal_rect.h);
    } else {
        graf_growbox(c.x, c.y, c.w, c.h, f.x, f.y, f.w, f.h);
        wind_get(window_handle, WF_CURRXYWH, &normal_rect.x, &normal_rect.y, &normal_rect.w,
                 &normal_rect.h);
        wind_set(handle, WF_CURRXYWH, f.x, f.y, f.w, f.h);
    }
    graf_mouse(M_ON, nullptr);
}

// Remainders 0 to 3 go down, 4 to 15 go up: 35 gives 32, 36 gives 48. The cast restores the sign
// of a negative x, so -1 gives -16 + 16 = 0.
int16_t snap_x16(int16_t x) {
    int16_t base = static_cast<int16_t>(x & 0xFFF0);
    return (x & 0x000C) != 0 ? static_cast<int16_t>(base + 16) : base;
}

// Whole cells plus 2 pixels: with 16-pixel cells 200 gives 192 + 2 = 194, and 194 gives itself
// again.
int16_t snap_height(int16_t h) {
    return static_cast<int16_t>(h - (h % view_state.cell_h) + 2);  // % truncates towards 0
}

// Changes y only when the window reaches the desktop's bottom or beyond. With bottom 400, cells of
// 16 and h 130, y 300 moves to 300 + 4 + 1 = 305.
int16_t snap_y(int16_t y, int16_t h) {
    int16_t bottom = static_cast<int16_t>(view_state.desk.y + view_state.desk.h);
    if (bottom - h > y) return y;
    return static_cast<int16_t>(y + ((bottom - y) % view_state.cell_h) + 1);
}

void initial_window_rect(Rect& r, int16_t columns, int16_t rows) {
    int16_t char_w, char_h;
    // Stores the cell size in view_state, so it must precede the sums below.
    vst_height(vdi_handle, text_height, &char_w, &char_h, &view_state.cell_w, &view_state.cell_h);
    int16_t ww = static_cast<int16_t>(columns * view_state.cell_w + 1);
    int16_t wh = static_cast<int16_t>(rows * view_state.cell_h + 2);
    int16_t wx = static_cast<int16_t>(view_state.desk.w - 2 * ww);
    int16_t wy = static_cast<int16_t>(4 * view_state.cell_h);
    // Turns the wanted work area into the outer rectangle around it.
    wind_calc(WC_BORDER, WINDOW_KIND, wx, wy, ww, wh, &r.x, &r.y, &r.w, &r.h);
    r.x = static_cast<int16_t>(snap_x16(r.x) - 1);
}

void update_text_grid(int16_t w, int16_t h) {
    int16_t visible = min16(h, static_cast<int16_t>(view_state.scroll_from.h + view_state.cell_h));
    int16_t char_w, char_h;
    vst_height(vdi_handle, text_height, &char_w, &char_h, &view_state.cell_w, &view_state.cell_h);
    // A partial column is dropped: 165 pixels at 8 per cell give 20.
    view_state.cols = static_cast<int16_t>(w / view_state.cell_w);
    // A screen tall enough for 78 rows would overflow the slider arithmetic.
    view_state.rows = min16(static_cast<int16_t>(visible / view_state.cell_h), MAX_TEXT_ROWS);
}
