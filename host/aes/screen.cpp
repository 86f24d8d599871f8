// The screen as the AES sees it: sizes, rectangle arithmetic, overlays,
// the drawing primitives and the desktop, and redraw_area.
#include <algorithm>

#include "gem/vdi.h"
#include "host/aes/manager.h"
#include "host/vdi/framebuffer.h"
#include "host/vdi/vdi_host.h"

namespace host::aes {
namespace {

// Keeps the screen's size, cell size, VDI handle and overlay stack in one static state, and draws
// through that handle. screen_reset fills the state and must run before drawing, since the handle
// is 0 until then. The rectangle functions work on x, y, w, h and turn into inclusive corner pairs
// only at the VDI call. redraw_area cuts a damaged area to the screen and passes it to the
// desktop, menu bar and windows in turn; draw_desktop paints only the pieces that neither windows
// nor overlays cover.
struct ScreenState {
    int16_t handle = 0;
    GRect screen{0, 0, 640, 480};
    int16_t char_w = 8, char_h = 16;
    std::vector<GRect> overlays;
};

ScreenState& state() {
    static ScreenState s;
    return s;
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
// coordinate.
int16_t w16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The VDI takes both corners as inclusive, hence the -1: x 10 with w 5 ends at pixel 14.
void corners(const GRect& r, int16_t pxy[4]) {
    pxy[0] = r.x;
    pxy[1] = r.y;
    pxy[2] = w16(r.x + r.w - 1);
    pxy[3] = w16(r.y + r.h - 1);
}

// Desktop: the even chequer, as the VDI's fill style 4.
constexpr int16_t kDesktopStyle = 4;

}  // namespace

void screen_reset() {
    ScreenState& s = state();
    s.handle = host::vdi_open_physical();
    const host::Framebuffer& fb = host::screen();
    s.screen = GRect{0, 0, w16(fb.width()), w16(fb.height())};
    const host::SystemFont& font = host::system_font();
    // A font without a cell size leaves the previous cell in place, so char_w and char_h never
    // become zero and can be divided by.
    if (font.cell_w > 0 && font.cell_h > 0) {
        s.char_w = static_cast<int16_t>(font.cell_w);
        s.char_h = static_cast<int16_t>(font.cell_h);
    }
    s.overlays.clear();
}

int16_t vdi() { return state().handle; }
GRect screen_rect() { return state().screen; }
int16_t char_w() { return state().char_w; }
int16_t char_h() { return state().char_h; }
int16_t box_h() { return static_cast<int16_t>(state().char_h + 3); }
int16_t box_w() { return box_h(); }  // square pixels: the box is square

// The strip of box_h above the desk is left out: with a 16-pixel cell on a 480-line screen the
// desk starts at y 19 and is 461 high.
GRect desk_rect() {
    GRect s = screen_rect();
    return GRect{s.x, box_h(), s.w, w16(s.h - box_h())};
}

// ------------------------------------------------------------------------
// Rectangles

GRect intersect(const GRect& a, const GRect& b) {
    // Sums are taken in int, so x + w cannot overflow 16 bits. Rectangles that do not meet give a
    // zero or negative size (x 0 w 10 against x 20 gives w -10), so callers test empty() before
    // using the result.
    int x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    int x2 = std::min(a.x + a.w, b.x + b.w), y2 = std::min(a.y + a.h, b.y + b.h);
    return GRect{w16(x1), w16(y1), w16(x2 - x1), w16(y2 - y1)};
}

GRect bounding(const GRect& a, const GRect& b) {
    // An empty operand adds nothing, not even its position, so a union can be gathered starting
    // from a default GRect.
    if (a.empty()) return b;
    if (b.empty()) return a;
    int x1 = std::min(a.x, b.x), y1 = std::min(a.y, b.y);
    int x2 = std::max(a.x + a.w, b.x + b.w), y2 = std::max(a.y + a.h, b.y + b.h);
    return GRect{w16(x1), w16(y1), w16(x2 - x1), w16(y2 - y1)};
}

// Each piece less the hole: the bands above and below it at full width,
// then the parts left and right of it; so the list stays non-overlapping.
std::vector<GRect> subtract(const std::vector<GRect>& pieces, const GRect& hole) {
    std::vector<GRect> out;
    for (const GRect& p : pieces) {
        GRect cut = intersect(p, hole);
        if (cut.empty()) {
            out.push_back(p);
            continue;
        }
        // Example: 100 x 100 at 0,0 less 40 x 10 at 20,30 gives 100 x 30 above, 100 x 60 from y
        // 40, 20 x 10 on the left and 40 x 10 from x 60.
        if (cut.y > p.y) out.push_back(GRect{p.x, p.y, p.w, w16(cut.y - p.y)});
        if (cut.y + cut.h < p.y + p.h)
            out.push_back(GRect{p.x, w16(cut.y + cut.h), p.w, w16(p.y + p.h - cut.y - cut.h)});
        if (cut.x > p.x) out.push_back(GRect{p.x, cut.y, w16(cut.x - p.x), cut.h});
        if (cut.x + cut.w < p.x + p.w)
            out.push_back(GRect{w16(cut.x + cut.w), cut.y, w16(p.x + p.w - cut.x - cut.w), cut.h});
    }
    return out;
}

// ------------------------------------------------------------------------
// Overlays

const std::vector<GRect>& overlays() { return state().overlays; }

void push_overlay(const GRect& r) { state().overlays.push_back(r); }

void pop_overlay() {
    if (!state().overlays.empty()) state().overlays.pop_back();
}

// ------------------------------------------------------------------------
// Drawing

Painter::Painter() = default;

// Clipping belongs to the shared VDI handle, not to the Painter, so it is switched off here;
// otherwise later drawing would stay confined to the last piece.
Painter::~Painter() { vs_clip(vdi(), 0, nullptr); }

// Replaces the previous clip rather than narrowing it, so one Painter can go through a list of
// pieces.
void Painter::clip(const GRect& r) {
    GRect c = intersect(r, screen_rect());
    int16_t pxy[4];
    corners(c, pxy);
    vs_clip(vdi(), 1, pxy);
    clipped_ = true;
    clip_ = c;
}

// Before the first clip() nothing counts as outside.
bool Painter::outside(const GRect& r) const { return clipped_ && intersect(r, clip_).empty(); }

void Painter::fill(const GRect& r, int colour) {
    if (r.empty() || outside(r)) return;
    int16_t v = vdi(), pxy[4];
    vswr_mode(v, MD_REPLACE);
    vsf_interior(v, FIS_SOLID);
    vsf_color(v, static_cast<int16_t>(colour));
    vsf_perimeter(v, 0);
    corners(r, pxy);
    vr_recfl(v, pxy);
}

void Painter::pattern(const GRect& r, int style) {
    if (r.empty() || outside(r)) return;
    int16_t v = vdi(), pxy[4];
    vswr_mode(v, MD_REPLACE);
    vsf_interior(v, FIS_PATTERN);
    vsf_style(v, static_cast<int16_t>(style));
    vsf_color(v, 1);
    vsf_perimeter(v, 0);
    corners(r, pxy);
    vr_recfl(v, pxy);
}

// The corners are painted twice, which is harmless in replace mode but would cancel out in XOR.
void Painter::frame(const GRect& r) {
    if (r.empty()) return;
    fill(GRect{r.x, r.y, r.w, 1}, 1);
    fill(GRect{r.x, w16(r.y + r.h - 1), r.w, 1}, 1);
    fill(GRect{r.x, r.y, 1, r.h}, 1);
    fill(GRect{w16(r.x + r.w - 1), r.y, 1, r.h}, 1);
}

void Painter::xor_frame(const GRect& r) {
    if (r.w <= 0 || r.h <= 0) return;
    int16_t v = vdi();
    vswr_mode(v, MD_XOR);
    vsf_interior(v, FIS_SOLID);
    vsf_color(v, 1);
    vsf_perimeter(v, 0);
    // Four sides that never overlap, so XOR twice restores every pixel.
    GRect sides[4] = {{r.x, r.y, r.w, 1},
                      {r.x, w16(r.y + r.h - 1), r.w, 1},
                      {r.x, w16(r.y + 1), 1, w16(r.h - 2)},
                      {w16(r.x + r.w - 1), w16(r.y + 1), 1, w16(r.h - 2)}};
    // One pixel high, the top and bottom sides are the same line, so only the first is drawn; one
    // pixel wide, the right side would repeat the left and is dropped. At height 2 the upright
    // sides have height 0 and are skipped below.
    int n = r.h > 1 ? 4 : 1;
    if (r.w == 1) n = std::min(n, 3);
    for (int i = 0; i < n; ++i) {
        if (sides[i].empty()) continue;
        int16_t pxy[4];
        corners(sides[i], pxy);
        vr_recfl(v, pxy);
    }
}

void Painter::text(int x, int top, const std::string& s) {
    // The cap only bounds the width used for the clip test; the whole string is still drawn.
    const int chars = static_cast<int>(std::min<std::size_t>(s.size(), 4096));
    if (s.empty() || outside(GRect{w16(x), w16(top), w16(chars * char_w()), w16(char_h())})) return;
    int16_t v = vdi(), ho, vo;
    vst_alignment(v, 0, 5, &ho, &vo);
    vst_color(v, 1);
    vst_effects(v, 0);
    vswr_mode(v, MD_REPLACE);
    v_gtext(v, w16(x), w16(top), s.c_str());
}

// Only the glyph's own pixels: a cell taller than r paints nothing outside it.
void Painter::glyph_centred(const GRect& r, unsigned char c) {
    // The offset may be negative: a 16-pixel cell in a 13-pixel gadget starts at (13 - 16 + 1) / 2
    // = -1, one line above r.
    const GRect cell{w16(r.x + (r.w - char_w()) / 2), w16(r.y + (r.h - char_h() + 1) / 2),
                     w16(char_w()), w16(char_h())};
    if (outside(cell)) return;
    char s[2] = {static_cast<char>(c), '\0'};
    int16_t v = vdi(), ho, vo;
    vst_alignment(v, 0, 5, &ho, &vo);
    vst_color(v, 1);
    vst_effects(v, 0);
    vswr_mode(v, MD_TRANS);
    v_gtext(v, cell.x, cell.y, s);
}

void draw_desktop(const GRect& area) {
    // Handle 0 makes every open window count as lying above.
    std::vector<GRect> parts = visible_parts(area, desk_rect(), 0);
    if (parts.empty()) return;
    Painter p;
    for (const GRect& r : parts) {
        p.clip(r);
        p.pattern(r, kDesktopStyle);
    }
}

void redraw_area(const GRect& r) {
    GRect a = intersect(r, screen_rect());
    if (a.empty()) return;
    // Back to front: windows_repaint comes last and also posts WM_REDRAW for the work areas it
    // cleared.
    draw_desktop(a);
    draw_menu_bar(a);
    windows_repaint(a);
}

}  // namespace host::aes
