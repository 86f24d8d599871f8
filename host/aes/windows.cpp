// Windows: the window list and its stacking order, the parts of a window
// and how they are drawn, rectangle lists, and the user's clicks and drags
// on the parts, which become messages to the accessory.
//
// Index
//   1. The window list
//   2. Geometry of the parts (the classic PC frame)
//   3. Rectangle lists
//   4. Drawing
//   5. Changes on screen: open, close, move, size, top
//   6. Clicks and drags on the parts
//   7. wind_* calls
#include <algorithm>
#include <array>

#include "host/aes/manager.h"
#include "host/trace.h"

namespace host::aes {
namespace {

// ============================================================ 1. The window list

constexpr int kMaxWindows = 8;

struct Window {
    bool used = false;
    bool open = false;
    uint16_t kind = 0;
    GRect curr, prev, full;
    const char* name = nullptr;
    const char* info = nullptr;
    int16_t hslide = 1, vslide = 1, hslsize = -1, vslsize = -1;
    std::vector<GRect> list;  // the rectangle list being walked
    std::size_t next = 0;
};

struct WindowState {
    std::array<Window, kMaxWindows + 1> windows;  // by handle; 0 is the desktop
    std::vector<int16_t> order;                   // open windows, bottom first
    int update_depth = 0;
    int mctrl_depth = 0;
};

WindowState& state() {
    static WindowState s;
    return s;
}

int16_t w16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Like std::clamp, but sound when the range is empty (lo wins then).
int bound(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

Window* find(int16_t handle) {
    if (handle < 1 || handle > kMaxWindows) return nullptr;
    Window& w = state().windows[handle];
    return w.used ? &w : nullptr;
}

int16_t top_handle() { return state().order.empty() ? 0 : state().order.back(); }

bool same(const GRect& a, const GRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

void post(int16_t type, int16_t handle, int16_t a = 0, int16_t b = 0, int16_t c = 0,
          int16_t d = 0) {
    int16_t m[8] = {type, kManagerId, 0, handle, a, b, c, d};
    post_message(m);
}

// ============================================================ 2. Geometry

bool has_top_bar(uint16_t k) { return (k & (NAME | CLOSER | FULLER)) != 0; }
bool has_right_column(uint16_t k) { return (k & (UPARROW | DNARROW | VSLIDE | SIZER)) != 0; }
bool has_bottom_row(uint16_t k) { return (k & (LFARROW | RTARROW | HSLIDE | SIZER)) != 0; }

// The parts' sizes follow the system font's cell. The title bar and the info
// line hold one whole cell of text between their lines; the bottom row and
// the right column are smaller, their square gadgets just holding a glyph.
// Bars share their border lines, so together the title bar, the info line
// and the bottom row make the work area exactly three cells shorter than the
// window: a window whose height is whole cells plus 2 has a work area of
// whole cells plus 2, however it is moved or sized.
int title_h() { return char_h() + 2; }
int info_h() { return char_h() + 2; }
int row_h() { return char_h() - 3; }
int column_w() { return row_h(); }

int top_extra(uint16_t k) {
    return (has_top_bar(k) ? title_h() - 1 : 0) + ((k & INFO) ? info_h() - 1 : 0);
}
int right_extra(uint16_t k) { return has_right_column(k) ? column_w() - 1 : 0; }
int bottom_extra(uint16_t k) { return has_bottom_row(k) ? row_h() - 1 : 0; }

GRect work_of(uint16_t k, const GRect& o) {
    return GRect{w16(o.x + 1), w16(o.y + 1 + top_extra(k)), w16(o.w - 2 - right_extra(k)),
                 w16(o.h - 2 - top_extra(k) - bottom_extra(k))};
}

GRect outer_of(uint16_t k, const GRect& work) {
    return GRect{w16(work.x - 1), w16(work.y - 1 - top_extra(k)), w16(work.w + 2 + right_extra(k)),
                 w16(work.h + 2 + top_extra(k) + bottom_extra(k))};
}

// The smallest outer size that holds every part: gadget boxes share their
// border lines, a slider track keeps room for a slider and some travel, and
// the work area keeps at least one character cell.
void minimum_size(uint16_t k, int& min_w, int& min_h) {
    const int tb = title_h(), cw = column_w(), rh = row_h();
    int top_row = (k & CLOSER ? 1 : 0) + (k & FULLER ? 1 : 0) + (has_top_bar(k) ? 1 : 0);
    int bottom_row = (k & LFARROW ? 1 : 0) + (k & RTARROW ? 1 : 0) + (k & HSLIDE ? 2 : 0) +
                     (has_right_column(k) && has_bottom_row(k) ? 1 : 0);
    int column = (k & UPARROW ? 1 : 0) + (k & DNARROW ? 1 : 0) + (k & VSLIDE ? 2 : 0) +
                 (has_bottom_row(k) && has_right_column(k) ? 1 : 0);
    int top_w = top_row > 0 ? top_row * (tb - 1) + 1 : 0;
    int bottom_w = bottom_row > 0 ? bottom_row * (rh - 1) + 1 : 0;
    min_w = std::max({top_w, bottom_w, 2 + right_extra(k) + char_w()});
    min_h = std::max(column > 0 ? top_extra(k) + column * (cw - 1) + 1 : 0,
                     2 + top_extra(k) + bottom_extra(k) + char_h());
    // Whole cells plus 2, the heights a window kept on the text grid takes:
    // held at its smallest, such a window still has a work area of whole rows.
    const int ch = char_h();
    min_h = (min_h - 2 + ch - 1) / ch * ch + 2;
}

GRect at_least_minimum(uint16_t k, GRect r) {
    int min_w, min_h;
    minimum_size(k, min_w, min_h);
    r.w = w16(std::max<int>(r.w, min_w));
    r.h = w16(std::max<int>(r.h, min_h));
    return r;
}

struct Parts {
    GRect outer, work, title_bar, title, closer, fuller, info;
    GRect up, down, vtrack, vslider, left, right, htrack, hslider, sizer, corner;
};

// Slider length and offset in a track of length len with GEM's values:
// size 1..1000 of the track (-1 or less: a square slider of length box),
// position 1..1000 of the free travel.
void slider_span(int len, int box, int16_t size, int16_t pos, int& s_len, int& s_off) {
    int sz = size < 0 ? -1 : std::clamp<int>(size, 1, 1000);
    s_len = sz < 0 ? box : std::max(box, len * sz / 1000);
    s_len = std::min(s_len, len);
    int p = std::clamp<int>(pos, 1, 1000);
    s_off = (len - s_len) * p / 1000;
}

Parts layout(const Window& win) {
    const uint16_t k = win.kind;
    const GRect o = win.curr;
    const int tb = title_h(), bw = column_w(), bh = row_h();
    Parts p;
    p.outer = o;
    p.work = work_of(k, o);
    const int right = o.x + o.w - 1, bottom = o.y + o.h - 1;
    if (has_top_bar(k)) {
        p.title_bar = GRect{o.x, o.y, o.w, w16(tb)};
        int l = o.x, r = right;
        if (k & CLOSER) {
            p.closer = GRect{o.x, o.y, w16(tb), w16(tb)};
            l = o.x + tb - 1;
        }
        if (k & FULLER) {
            p.fuller = GRect{w16(right - tb + 1), o.y, w16(tb), w16(tb)};
            r = right - tb + 1;
        }
        p.title = GRect{w16(l), o.y, w16(r - l + 1), w16(tb)};
    }
    if (k & INFO) p.info = GRect{o.x, w16(o.y + (has_top_bar(k) ? tb - 1 : 0)), o.w, w16(info_h())};
    const int col_x = right - bw + 1;
    const int row_y = bottom - bh + 1;
    if (has_right_column(k)) {
        int t0 = o.y + top_extra(k);
        int t1 = has_bottom_row(k) ? row_y : bottom;
        if (k & UPARROW) {
            p.up = GRect{w16(col_x), w16(t0), w16(bw), w16(bh)};
            t0 += bh - 1;
        }
        if (k & DNARROW) {
            p.down = GRect{w16(col_x), w16(t1 - bh + 1), w16(bw), w16(bh)};
            t1 -= bh - 1;
        }
        if (k & VSLIDE) {
            p.vtrack = GRect{w16(col_x), w16(t0), w16(bw), w16(t1 - t0 + 1)};
            int len, off;
            slider_span(p.vtrack.h, bh, win.vslsize, win.vslide, len, off);
            p.vslider = GRect{w16(col_x), w16(t0 + off), w16(bw), w16(len)};
        }
    }
    if (has_bottom_row(k)) {
        int l0 = o.x;
        int l1 = has_right_column(k) ? col_x : right;
        if (k & LFARROW) {
            p.left = GRect{o.x, w16(row_y), w16(bw), w16(bh)};
            l0 += bw - 1;
        }
        if (k & RTARROW) {
            p.right = GRect{w16(l1 - bw + 1), w16(row_y), w16(bw), w16(bh)};
            l1 -= bw - 1;
        }
        if (k & HSLIDE) {
            p.htrack = GRect{w16(l0), w16(row_y), w16(l1 - l0 + 1), w16(bh)};
            int len, off;
            slider_span(p.htrack.w, bw, win.hslsize, win.hslide, len, off);
            p.hslider = GRect{w16(l0 + off), w16(row_y), w16(len), w16(bh)};
        }
    }
    if (has_right_column(k) && has_bottom_row(k)) {
        p.corner = GRect{w16(col_x), w16(row_y), w16(bw), w16(bh)};
        if (k & SIZER) p.sizer = p.corner;
    }
    return p;
}

// ============================================================ 3. Rectangle lists

// Where windows may show: the desktop, on the screen.
GRect window_clip() { return intersect(desk_rect(), screen_rect()); }

std::vector<GRect> visible_of(const GRect& area, const GRect& clip, int16_t handle) {
    std::vector<GRect> pieces;
    GRect a = intersect(area, clip);
    if (a.empty()) return pieces;
    pieces.push_back(a);
    for (const GRect& r : windows_above(handle)) pieces = subtract(pieces, r);
    for (const GRect& r : overlays()) pieces = subtract(pieces, r);
    return pieces;
}

// ============================================================ 4. Drawing

// The gadget pictures, from the system font (code page 437).
constexpr unsigned char kCloserGlyph = 0xFE;
constexpr unsigned char kFullerGlyph = 0x04;
constexpr unsigned char kSizerGlyph = 0xF0;
constexpr unsigned char kUpGlyph = 0x18;
constexpr unsigned char kDownGlyph = 0x19;
constexpr unsigned char kRightGlyph = 0x1A;
constexpr unsigned char kLeftGlyph = 0x1B;
constexpr int kTitleStyle = 2;  // light grey lines of the top window's title bar
constexpr int kTrackStyle = 4;

std::string fitted(const char* text, int width) {
    std::string s = text ? text : "";
    int max_chars = std::max(0, width / char_w());
    if (static_cast<int>(s.size()) > max_chars) s.resize(static_cast<std::size_t>(max_chars));
    return s;
}

// Where a cell of text goes in a part of height h: centred, the odd pixel
// below.
int text_top(const GRect& r) { return r.y + (r.h - char_h() + 1) / 2; }

// Lines go on top of text and glyphs, so a cell taller than the inside of its
// part never covers a line.
void draw_gadget(Painter& p, const GRect& r, unsigned char glyph) {
    if (r.empty()) return;
    p.fill(r, 0);
    if (glyph) p.glyph_centred(r, glyph);
    p.frame(r);
}

void draw_track(Painter& p, const GRect& track, const GRect& slider) {
    if (track.empty()) return;
    p.pattern(track, kTrackStyle);
    p.frame(track);
    p.fill(slider, 0);
    p.frame(slider);
}

void draw_frame(Painter& p, const Window& win, const Parts& parts, bool on_top) {
    p.frame(parts.outer);
    if (!parts.title_bar.empty()) {
        const GRect& t = parts.title;
        if (on_top)
            p.pattern(t, kTitleStyle);
        else
            p.fill(t, 0);
        std::string name = fitted(win.name, t.w - 2);
        if (!name.empty()) {
            int width = static_cast<int>(name.size()) * char_w();
            p.text(t.x + (t.w - width) / 2, text_top(t), name);
        }
        p.frame(parts.title_bar);
        draw_gadget(p, parts.closer, kCloserGlyph);
        draw_gadget(p, parts.fuller, kFullerGlyph);
    }
    if (!parts.info.empty()) {
        const GRect& i = parts.info;
        p.fill(i, 0);
        p.text(i.x + char_w(), text_top(i), fitted(win.info, i.w - 2 * char_w()));
        p.frame(i);
    }
    draw_gadget(p, parts.up, kUpGlyph);
    draw_gadget(p, parts.down, kDownGlyph);
    draw_track(p, parts.vtrack, parts.vslider);
    draw_gadget(p, parts.left, kLeftGlyph);
    draw_gadget(p, parts.right, kRightGlyph);
    draw_track(p, parts.htrack, parts.hslider);
    draw_gadget(p, parts.corner, (win.kind & SIZER) ? kSizerGlyph : 0);
}

// Paints the window within area: its frame, a cleared work area, and a
// WM_REDRAW for the visible part of the work area there.
void paint(int16_t handle, const GRect& area, bool work_too = true) {
    Window* win = find(handle);
    if (!win || !win->open) return;
    Parts parts = layout(*win);
    std::vector<GRect> pieces = visible_of(intersect(area, parts.outer), window_clip(), handle);
    if (pieces.empty()) return;
    const bool on_top = handle == top_handle();
    GRect redraw;
    {
        Painter p;
        for (const GRect& piece : pieces) {
            p.clip(piece);
            draw_frame(p, *win, parts, on_top);
            GRect w = intersect(piece, parts.work);
            if (work_too && !w.empty()) {
                p.fill(w, 0);
                redraw = bounding(redraw, w);
            }
        }
    }
    if (!redraw.empty()) post(WM_REDRAW, handle, redraw.x, redraw.y, redraw.w, redraw.h);
}

// ============================================================ 5. Changes on screen

// What the window at old covered and no longer does is drawn again.
void uncover(const GRect& old_outer, const GRect& new_outer) {
    std::vector<GRect> gone = subtract({old_outer}, new_outer);
    for (const GRect& r : gone) redraw_area(r);
}

void raise(int16_t handle) {
    WindowState& s = state();
    int16_t old_top = top_handle();
    if (old_top == handle) return;
    Window* win = find(handle);
    if (!win || !win->open) return;
    // What lay on top of it is the part that needs its work redrawn.
    std::vector<GRect> covering = windows_above(handle);
    s.order.erase(std::remove(s.order.begin(), s.order.end(), handle), s.order.end());
    s.order.push_back(handle);
    paint(handle, win->curr, false);
    for (const GRect& c : covering) paint(handle, c, true);
    paint(old_top, find(old_top) ? find(old_top)->curr : GRect{}, false);
}

void change_rect(int16_t handle, GRect r) {
    Window* win = find(handle);
    if (!win) return;
    r = at_least_minimum(win->kind, r);
    if (same(r, win->curr)) return;
    GRect old = win->curr;
    win->prev = old;
    win->curr = r;
    if (!win->open) return;
    paint(handle, r, true);
    uncover(old, r);
}

// ============================================================ 6. Clicks and drags

// Waits for the button to come up; true when it did over r.
bool released_inside(const GRect& r) {
    host::InputEvent e;
    while (mouse().buttons & 1) {
        if (!next_input(e, -1)) continue;
        if (e.kind == host::InputEvent::Kind::Quit) return false;
        if (e.kind == host::InputEvent::Kind::Key) keep_key(e);
    }
    return r.contains(mouse().x, mouse().y);
}

void await_release() { released_inside(GRect{}); }

void drag_mover(int16_t handle, const Window& win, const host::InputEvent& press) {
    GRect start = win.curr, outline = start;
    const GRect desk = desk_rect();
    // Down, the whole window stays on the desk, its bottom line above the
    // desk's: past the edge the work area would show a part of a row (a
    // program that keeps its window on the text grid moves one that
    // reaches the edge down onto the grid). A window as tall as the desk
    // stays at its top. Sideways the title bar stays where the pointer can
    // reach it again.
    const int lowest = std::max<int>(desk.y, desk.y + desk.h - 1 - start.h);
    auto follow = [&](int dx, int dy) {
        GRect r = start;
        r.x = w16(bound(start.x + dx, box_w() - start.w, desk.x + desk.w - box_w()));
        r.y = w16(bound(start.y + dy, desk.y, std::max<int>(lowest, start.y)));
        return r;
    };
    if (!drag_outline(press, outline, follow)) return;
    if (outline.x != start.x || outline.y != start.y)
        post(WM_MOVED, handle, outline.x, outline.y, outline.w, outline.h);
}

void drag_sizer(int16_t handle, const Window& win, const host::InputEvent& press) {
    GRect start = win.curr, outline = start;
    int min_w, min_h;
    minimum_size(win.kind, min_w, min_h);
    auto follow = [&](int dx, int dy) {
        GRect r = start;
        r.w = w16(std::max(start.w + dx, min_w));
        r.h = w16(std::max(start.h + dy, min_h));
        return r;
    };
    if (!drag_outline(press, outline, follow)) return;
    if (outline.w != start.w || outline.h != start.h)
        post(WM_SIZED, handle, outline.x, outline.y, outline.w, outline.h);
}

// Drags a slider along its track; the new position goes out as 0..1000.
void drag_slider(int16_t handle, const GRect& track, const GRect& slider, bool vertical,
                 const host::InputEvent& press) {
    const int travel = vertical ? track.h - slider.h : track.w - slider.w;
    GRect outline = slider;
    auto follow = [&](int dx, int dy) {
        GRect r = slider;
        if (vertical)
            r.y = w16(bound(slider.y + dy, track.y, track.y + travel));
        else
            r.x = w16(bound(slider.x + dx, track.x, track.x + travel));
        return r;
    };
    if (!drag_outline(press, outline, follow) || travel <= 0) return;
    int off = vertical ? outline.y - track.y : outline.x - track.x;
    int old_off = vertical ? slider.y - track.y : slider.x - track.x;
    if (off == old_off) return;
    int16_t pos = w16(off * 1000 / travel);
    post(vertical ? WM_VSLID : WM_HSLID, handle, pos);
}

// An arrow or a page click repeats while the button stays down over the
// same part: the accessory gets one WM_ARROWED, scrolls, and waits again;
// that wait sends the next one when the repeat is due.
constexpr uint32_t kRepeatFirstMs = 400;
constexpr uint32_t kRepeatNextMs = 80;

struct Repeat {
    bool active = false;
    int16_t handle = 0;
    int16_t action = 0;
    uint32_t due = 0;
};

Repeat& repeat() {
    static Repeat r;
    return r;
}

void start_repeat(int16_t handle, int16_t action) {
    post(WM_ARROWED, handle, action);
    repeat() = Repeat{true, handle, action, host::display_now_ms() + kRepeatFirstMs};
}

// Whether the pointer is still over the part that sends action.
bool over_part(const Window& win, int16_t action) {
    const Parts p = layout(win);
    const int x = mouse().x, y = mouse().y;
    switch (action) {
        case WA_UPLINE: return p.up.contains(x, y);
        case WA_DNLINE: return p.down.contains(x, y);
        case WA_LFLINE: return p.left.contains(x, y);
        case WA_RTLINE: return p.right.contains(x, y);
        case WA_UPPAGE: return p.vtrack.contains(x, y) && y < p.vslider.y;
        case WA_DNPAGE: return p.vtrack.contains(x, y) && y >= p.vslider.y + p.vslider.h;
        case WA_LFPAGE: return p.htrack.contains(x, y) && x < p.hslider.x;
        case WA_RTPAGE: return p.htrack.contains(x, y) && x >= p.hslider.x + p.hslider.w;
        default: return false;
    }
}

void press_on_top(int16_t handle, const Window& win, const host::InputEvent& e) {
    const Parts p = layout(win);
    const int x = e.x, y = e.y;
    if (p.closer.contains(x, y)) {
        if (released_inside(p.closer)) post(WM_CLOSED, handle);
    } else if (p.fuller.contains(x, y)) {
        if (released_inside(p.fuller)) post(WM_FULLED, handle);
    } else if (p.title.contains(x, y)) {
        if (win.kind & MOVER)
            drag_mover(handle, win, e);
        else
            await_release();
    } else if (p.sizer.contains(x, y)) {
        drag_sizer(handle, win, e);
    } else if (p.up.contains(x, y) || p.down.contains(x, y) || p.left.contains(x, y) ||
               p.right.contains(x, y)) {
        int16_t action = p.up.contains(x, y)     ? WA_UPLINE
                         : p.down.contains(x, y) ? WA_DNLINE
                         : p.left.contains(x, y) ? WA_LFLINE
                                                 : WA_RTLINE;
        start_repeat(handle, action);
    } else if (p.vslider.contains(x, y)) {
        drag_slider(handle, p.vtrack, p.vslider, true, e);
    } else if (p.vtrack.contains(x, y)) {
        start_repeat(handle, y < p.vslider.y ? WA_UPPAGE : WA_DNPAGE);
    } else if (p.hslider.contains(x, y)) {
        drag_slider(handle, p.htrack, p.hslider, false, e);
    } else if (p.htrack.contains(x, y)) {
        start_repeat(handle, x < p.hslider.x ? WA_LFPAGE : WA_RTPAGE);
    } else {
        await_release();  // the info line, the borders, an empty corner
    }
}

int16_t window_at(int x, int y) {
    const std::vector<int16_t>& order = state().order;
    if (!window_clip().contains(x, y)) return 0;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Window* w = find(*it);
        if (w && w->curr.contains(x, y)) return *it;
    }
    return 0;
}

}  // namespace

// ------------------------------------------------------------------------
// What the rest of the screen manager uses

void windows_reset() {
    WindowState& s = state();
    s = WindowState{};
    repeat() = Repeat{};
}

bool mouse_control_taken() { return state().mctrl_depth > 0; }

std::vector<GRect> windows_above(int16_t handle) {
    std::vector<GRect> above;
    const std::vector<int16_t>& order = state().order;
    auto it = handle == 0 ? order.begin() : std::find(order.begin(), order.end(), handle);
    if (it == order.end()) return above;
    if (handle != 0) ++it;
    for (; it != order.end(); ++it)
        if (const Window* w = find(*it)) above.push_back(w->curr);
    return above;
}

std::vector<GRect> visible_parts(const GRect& area, const GRect& clip, int16_t handle) {
    return visible_of(area, clip, handle);
}

void windows_repaint(const GRect& area) {
    std::vector<int16_t> order = state().order;
    for (int16_t h : order) paint(h, area, true);
}

int windows_repeat_ms(uint32_t now) {
    Repeat& r = repeat();
    if (!r.active) return -1;
    const Window* win = find(r.handle);
    if (!(mouse().buttons & 1) || !win || !win->open || r.handle != top_handle()) {
        r.active = false;
        return -1;
    }
    int32_t left = static_cast<int32_t>(r.due - now);
    return left > 0 ? left : 0;
}

bool windows_repeat_fire(uint32_t now) {
    if (windows_repeat_ms(now) != 0) return false;
    Repeat& r = repeat();
    r.due = now + kRepeatNextMs;
    if (!over_part(*find(r.handle), r.action)) return false;  // off the part: paused
    // Paced by the accessory: the next one only once it took the last one.
    if (message_queued(WM_ARROWED, r.handle)) return false;
    post(WM_ARROWED, r.handle, r.action);
    return true;
}

bool windows_press(const host::InputEvent& press) {
    repeat().active = false;
    int16_t handle = window_at(press.x, press.y);
    if (handle == 0) return false;
    const Window& win = *find(handle);
    if (handle != top_handle()) {
        post(WM_TOPPED, handle);
        await_release();
        return true;
    }
    if (layout(win).work.contains(press.x, press.y)) return false;
    press_on_top(handle, win, press);
    return true;
}

}  // namespace host::aes

// ============================================================ 7. wind_* calls

using host::aes::find;
using host::aes::GRect;
using host::aes::Window;

int16_t wind_create(uint16_t kind, int16_t x, int16_t y, int16_t w, int16_t h) {
    if (host::trace_on()) host::trace_call("wind_create", {kind, x, y, w, h});
    auto& windows = host::aes::state().windows;
    for (int16_t handle = 1; handle <= host::aes::kMaxWindows; ++handle) {
        Window& win = windows[handle];
        if (win.used) continue;
        win = Window{};
        win.used = true;
        win.kind = kind;
        win.full = GRect{x, y, w, h};
        win.curr = win.prev = win.full;
        return handle;
    }
    return -1;
}

int16_t wind_open(int16_t handle, int16_t x, int16_t y, int16_t w, int16_t h) {
    if (host::trace_on()) host::trace_call("wind_open", {handle, x, y, w, h});
    Window* win = find(handle);
    if (!win || win->open) return 0;
    int16_t old_top = host::aes::top_handle();
    win->curr = host::aes::at_least_minimum(win->kind, GRect{x, y, w, h});
    win->prev = win->curr;
    win->open = true;
    host::aes::state().order.push_back(handle);
    host::aes::paint(handle, win->curr, true);
    if (Window* below = find(old_top)) host::aes::paint(old_top, below->curr, false);
    return 1;
}

namespace host::aes {
namespace {

// Takes an open window off the screen; what it covered is drawn again.
bool close_window(int16_t handle) {
    Window* win = find(handle);
    if (!win || !win->open) return false;
    std::vector<int16_t>& order = state().order;
    bool was_top = top_handle() == handle;
    order.erase(std::remove(order.begin(), order.end(), handle), order.end());
    win->open = false;
    win->prev = win->curr;
    win->list.clear();
    redraw_area(win->curr);
    int16_t top = top_handle();
    if (was_top && top != 0) paint(top, find(top)->curr, false);  // shown active now
    return true;
}

}  // namespace
}  // namespace host::aes

int16_t wind_close(int16_t handle) {
    if (host::trace_on()) host::trace_call("wind_close", {handle});
    return host::aes::close_window(handle) ? 1 : 0;
}

int16_t wind_delete(int16_t handle) {
    if (host::trace_on()) host::trace_call("wind_delete", {handle});
    Window* win = find(handle);
    if (!win) return 0;
    host::aes::close_window(handle);
    *win = Window{};
    return 1;
}

namespace {

void put(const GRect& r, int16_t* w1, int16_t* w2, int16_t* w3, int16_t* w4) {
    if (w1) *w1 = r.x;
    if (w2) *w2 = r.y;
    if (w3) *w3 = r.w;
    if (w4) *w4 = r.h;
}

int16_t next_piece(Window& win, int16_t* w1, int16_t* w2, int16_t* w3, int16_t* w4) {
    GRect r;
    if (win.next < win.list.size()) r = win.list[win.next++];
    put(r, w1, w2, w3, w4);
    return 1;
}

// The desktop's own queries.
int16_t desktop_get(int16_t field, int16_t* w1, int16_t* w2, int16_t* w3, int16_t* w4) {
    GRect desk = host::aes::desk_rect();
    static std::vector<GRect> list;
    static std::size_t next = 0;
    switch (field) {
        case WF_WORKXYWH:
        case WF_CURRXYWH:
        case WF_PREVXYWH:
        case WF_FULLXYWH: put(desk, w1, w2, w3, w4); return 1;
        case WF_TOP: put(GRect{host::aes::top_handle(), 0, 0, 0}, w1, w2, w3, w4); return 1;
        case WF_FIRSTXYWH:
            list = host::aes::visible_parts(desk, host::aes::screen_rect(), 0);
            next = 0;
            [[fallthrough]];
        case WF_NEXTXYWH: {
            GRect r;
            if (next < list.size()) r = list[next++];
            put(r, w1, w2, w3, w4);
            return 1;
        }
        default: put(GRect{}, w1, w2, w3, w4); return 0;
    }
}

}  // namespace

int16_t wind_get(int16_t handle, int16_t field, int16_t* w1, int16_t* w2, int16_t* w3,
                 int16_t* w4) {
    if (host::trace_on()) host::trace_call("wind_get", {handle, field});
    if (handle == 0) return desktop_get(field, w1, w2, w3, w4);
    Window* win = find(handle);
    if (!win) {
        put(GRect{}, w1, w2, w3, w4);
        return 0;
    }
    switch (field) {
        case WF_WORKXYWH: put(host::aes::work_of(win->kind, win->curr), w1, w2, w3, w4); return 1;
        case WF_CURRXYWH: put(win->curr, w1, w2, w3, w4); return 1;
        case WF_PREVXYWH: put(win->prev, w1, w2, w3, w4); return 1;
        case WF_FULLXYWH: put(win->full, w1, w2, w3, w4); return 1;
        case WF_HSLIDE: put(GRect{win->hslide, 0, 0, 0}, w1, w2, w3, w4); return 1;
        case WF_VSLIDE: put(GRect{win->vslide, 0, 0, 0}, w1, w2, w3, w4); return 1;
        case WF_HSLSIZE: put(GRect{win->hslsize, 0, 0, 0}, w1, w2, w3, w4); return 1;
        case WF_VSLSIZE: put(GRect{win->vslsize, 0, 0, 0}, w1, w2, w3, w4); return 1;
        case WF_KIND:
            put(GRect{static_cast<int16_t>(win->kind), 0, 0, 0}, w1, w2, w3, w4);
            return 1;
        case WF_TOP: put(GRect{host::aes::top_handle(), 0, 0, 0}, w1, w2, w3, w4); return 1;
        case WF_FIRSTXYWH:
            win->list.clear();
            win->next = 0;
            if (win->open)
                win->list = host::aes::visible_parts(host::aes::work_of(win->kind, win->curr),
                                                     host::aes::window_clip(), handle);
            return next_piece(*win, w1, w2, w3, w4);
        case WF_NEXTXYWH: return next_piece(*win, w1, w2, w3, w4);
        default: put(GRect{}, w1, w2, w3, w4); return 0;
    }
}

namespace {

// Sets a slider value as given (it is clamped to GEM's range where it is
// drawn) and redraws its track when it shows: the rest of the frame is as
// it was (the talk loop moves the slider with every line it scrolls).
void set_slider(int16_t handle, Window& win, int16_t& field, int16_t value, bool vertical) {
    if (value == field) return;
    field = value;
    if (!win.open) return;
    const host::aes::Parts parts = host::aes::layout(win);
    host::aes::paint(handle, vertical ? parts.vtrack : parts.htrack, false);
}

}  // namespace

int16_t wind_set(int16_t handle, int16_t field, int16_t w1, int16_t w2, int16_t w3, int16_t w4) {
    if (host::trace_on()) host::trace_call("wind_set", {handle, field, w1, w2, w3, w4});
    Window* win = find(handle);
    if (!win) return 0;  // the desktop (handle 0) and unknown handles: nothing to do
    switch (field) {
        case WF_CURRXYWH: host::aes::change_rect(handle, GRect{w1, w2, w3, w4}); return 1;
        case WF_TOP: host::aes::raise(handle); return 1;
        case WF_HSLIDE: set_slider(handle, *win, win->hslide, w1, false); return 1;
        case WF_VSLIDE: set_slider(handle, *win, win->vslide, w1, true); return 1;
        case WF_HSLSIZE: set_slider(handle, *win, win->hslsize, w1, false); return 1;
        case WF_VSLSIZE: set_slider(handle, *win, win->vslsize, w1, true); return 1;
        default: return 0;
    }
}

int16_t wind_set(int16_t handle, int16_t field, const char* text) {
    if (host::trace_on()) host::trace_text("wind_set", {handle, field}, text ? text : "");
    Window* win = find(handle);
    if (!win || (field != WF_NAME && field != WF_INFO)) return 0;
    (field == WF_NAME ? win->name : win->info) = text;  // kept by address, as GEM does
    if (win->open) host::aes::paint(handle, win->curr, false);
    return 1;
}

int16_t wind_update(int16_t mode) {
    if (host::trace_on()) host::trace_call("wind_update", {mode});
    auto& s = host::aes::state();
    switch (mode) {
        case BEG_UPDATE: ++s.update_depth; return 1;
        case END_UPDATE: s.update_depth = std::max(0, s.update_depth - 1); return 1;
        case BEG_MCTRL: ++s.mctrl_depth; return 1;
        case END_MCTRL: s.mctrl_depth = std::max(0, s.mctrl_depth - 1); return 1;
        default: return 0;
    }
}

int16_t wind_calc(int16_t type, uint16_t kind, int16_t x, int16_t y, int16_t w, int16_t h,
                  int16_t* out_x, int16_t* out_y, int16_t* out_w, int16_t* out_h) {
    if (host::trace_on()) host::trace_call("wind_calc", {type, kind, x, y, w, h});
    GRect in{x, y, w, h};
    GRect r = type == WC_BORDER ? host::aes::outer_of(kind, in) : host::aes::work_of(kind, in);
    put(r, out_x, out_y, out_w, out_h);
    return 1;
}

int16_t wind_find(int16_t x, int16_t y) {
    if (host::trace_on()) host::trace_call("wind_find", {x, y});
    return host::aes::window_at(x, y);
}
