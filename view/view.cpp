#include "view/view.h"

#include <cstdint>

#include "common/globals.h"
#include "gem/aes.h"
#include "gem/vdi.h"
#include "view/draw.h"
#include "view/ring.h"

ViewState view_state = {
    .work = {0, 0, 0, 0},
    .desk = {0, 0, 0, 0},
    .cell_w = 0,
    .cell_h = 0,
    .cols = 20,
    .rows = 10,
    .line_offset = 0,
    .first_line = 0,
    .first_col = 0,
    .h_scale = 12,
    .h_size = 240,
    .h_pos = 0,
    .v_scale = 12,
    .v_size = 120,
    .v_pos = 0,
    .scroll_from = {0, 0, 0, 0},
    .scroll_to = {0, 0, 0, 0},
    .scroll_clear = {0, 0, 0, 0},
    .mouse_in_work = 0,
};

namespace {

constexpr int16_t LAST_COL = RING_WIDTH - 1;
constexpr int16_t TEXT_SLOTS = RING_SLOTS;  // the view's limits count ring slots: 80
// The vertical scale divides by 80 - rows and v_size multiplies it back by
// rows: from 78 rows on the product leaves 16 bits, at 80 the divisor is 0.
// The slider arithmetic therefore counts at most this many rows.
constexpr int16_t SLIDER_ROWS_MAX = 77;

int16_t clamp16(int16_t v, int16_t lo, int16_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A slider product in 16 bits. Every product of a sane window fits; a
// screen wide enough for thousands of columns saturates instead of wrapping.
int16_t slider_product(int16_t a, int16_t b) {
    int32_t p = static_cast<int32_t>(a) * b;
    if (p > INT16_MAX) return INT16_MAX;
    if (p < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(p);
}

// The scales come from the view record; never let a zero there divide.
int16_t nonzero(int16_t scale) { return scale != 0 ? scale : int16_t{1}; }

void compute_sliders() {
    ViewState& v = view_state;
    int16_t rows = clamp16(v.rows, 0, SLIDER_ROWS_MAX);
    v.v_scale = static_cast<int16_t>(1000 / (TEXT_SLOTS - rows));
    v.h_pos = slider_product(v.first_col, v.h_scale);
    v.h_size = slider_product(v.h_scale, v.cols);
    v.v_pos = slider_product(v.line_offset, v.v_scale);
    v.v_size = slider_product(v.v_scale, rows);
}

void send_vertical() {
    wind_set(window_handle, WF_VSLIDE, view_state.v_pos, 0, 0, 0);
    wind_set(window_handle, WF_VSLSIZE, view_state.v_size, 0, 0, 0);
}

void send_horizontal() {
    wind_set(window_handle, WF_HSLIDE, view_state.h_pos, 0, 0, 0);
    wind_set(window_handle, WF_HSLSIZE, view_state.h_size, 0, 0, 0);
}

// The new line_offset or first_col of one arrow action.
void apply_arrow(int16_t action) {
    ViewState& v = view_state;
    int16_t& lo = v.line_offset;
    int16_t& fc = v.first_col;
    switch (action) {
        case WA_UPPAGE: lo = lo >= v.rows ? static_cast<int16_t>(lo - v.rows) : int16_t{0}; break;
        case WA_DNPAGE:
            lo = lo < TEXT_SLOTS - 2 * v.rows ? static_cast<int16_t>(lo + v.rows)
                                              : static_cast<int16_t>(TEXT_SLOTS - v.rows);
            break;
        case WA_UPLINE: lo = lo >= 1 ? static_cast<int16_t>(lo - 1) : int16_t{0}; break;
        case WA_DNLINE:
            lo = lo < TEXT_SLOTS - v.rows ? static_cast<int16_t>(lo + 1)
                                          : static_cast<int16_t>(TEXT_SLOTS - v.rows);
            break;
        case WA_LFPAGE: fc = fc >= v.cols ? static_cast<int16_t>(fc - v.cols) : int16_t{0}; break;
        case WA_RTPAGE:
            fc = fc < TEXT_SLOTS - v.cols ? static_cast<int16_t>(fc + v.cols) : LAST_COL;
            break;
        case WA_LFLINE: fc = fc >= 1 ? static_cast<int16_t>(fc - 1) : int16_t{0}; break;
        case WA_RTLINE: fc = fc < LAST_COL ? static_cast<int16_t>(fc + 1) : LAST_COL; break;
        default: break;  // not an arrow: only the recompute and redraw follow
    }
    // Drawing reads a slot from first_col on; a window reporting no columns
    // must not move it outside the slot.
    fc = clamp16(fc, 0, LAST_COL);
}

}  // namespace

int16_t rect_intersect(const Rect& a, Rect& b) {
    int16_t x1 = max16(b.x, a.x);
    int16_t y1 = max16(b.y, a.y);
    int16_t x2 = min16(static_cast<int16_t>(b.x + b.w), static_cast<int16_t>(a.x + a.w));
    int16_t y2 = min16(static_cast<int16_t>(b.y + b.h), static_cast<int16_t>(a.y + a.h));
    b = {x1, y1, static_cast<int16_t>(x2 - x1), static_cast<int16_t>(y2 - y1)};
    return x2 > x1 && y2 > y1 ? 1 : 0;
}

void rect_to_points(const Rect& r, int16_t* points) {
    points[0] = r.x;
    points[1] = r.y;
    points[2] = static_cast<int16_t>(r.x + r.w - 1);
    points[3] = static_cast<int16_t>(r.y + r.h - 1);
}

int16_t rect_equal(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h ? 1 : 0;
}

void set_clip(int16_t on, const Rect& r) {
    int16_t points[4];
    rect_to_points(r, points);
    vs_clip(vdi_handle, on, points);
}

void view_compute_rects() {
    ViewState& v = view_state;
    const Rect& w = v.work;
    int16_t desk_bottom = static_cast<int16_t>(v.desk.y + v.desk.h);
    // The part of the work area above the desktop's bottom, less one row.
    int16_t t = max16(0, min16(static_cast<int16_t>(w.h - v.cell_h),
                               static_cast<int16_t>(desk_bottom - w.y - v.cell_h)));
    v.scroll_from = {w.x, static_cast<int16_t>(w.y + v.cell_h), w.w, t};
    v.scroll_to = {w.x, w.y, w.w, t};
    int16_t bottom = min16(static_cast<int16_t>(w.y + w.h), desk_bottom);
    int16_t clear_h = desk_bottom - w.y > v.cell_h ? v.cell_h : int16_t{0};
    v.scroll_clear = {w.x, static_cast<int16_t>(bottom - v.cell_h), w.w, clear_h};
}

void view_recompute() {
    ViewState& v = view_state;
    const ScreenRing& ring = screen_ring;
    int16_t n = ring_span(ring.oldest, ring.end, RING_SLOTS, 0);  // lines in use
    // A negative offset only comes from outside; it must not pick a slot
    // before the ring's start.
    int16_t t = max16(0, min16(v.line_offset, static_cast<int16_t>(n - 1)));
    v.first_line = static_cast<int16_t>((ring.oldest + t) % RING_SLOTS);
    int16_t r = ring_span(v.first_line, ring.end, RING_SLOTS, 0);
    if (r < v.rows) {  // the text from first_line on would not fill the window
        v.first_line = n > v.rows ? ring_back(ring.end, RING_SLOTS, v.rows) : ring.oldest;
    }
    v.line_offset = ring_span(ring.oldest, v.first_line, RING_SLOTS, 1);
    compute_sliders();
}

void view_send_sliders() {
    send_vertical();
    send_horizontal();
}

// After the talk loop's jump the view shows other lines than v_pos stands
// for, and a transmit or capture may have put first_col back to 0: both
// sliders are brought in line with what is shown, without moving the view.
void view_resync() {
    ViewState& v = view_state;
    v.line_offset = ring_span(screen_ring.oldest, v.first_line, RING_SLOTS, 1);
    compute_sliders();
    view_send_sliders();
}

void scroll_arrowed(int16_t action) {
    apply_arrow(action);
    view_recompute();
    view_send_sliders();
    draw_all_lines(view_state.work);
}

void scroll_hslid(int16_t position) {
    ViewState& v = view_state;
    v.first_col = clamp16(static_cast<int16_t>(position / nonzero(v.h_scale) - 1), 0, LAST_COL);
    view_recompute();
    send_horizontal();
    draw_all_lines(v.work);
}

void scroll_vslid(int16_t position) {
    ViewState& v = view_state;
    v.line_offset = max16(0, static_cast<int16_t>(position / nonzero(v.v_scale) - 1));
    view_recompute();
    send_vertical();
    draw_all_lines(v.work);
}
