// Object trees: the safe walk, drawing of every object type and state,
// objc_draw, objc_offset, objc_find and objc_change.
//
// Contents
//   1. TreeIndex: the reachable shape of a tree
//   2. Geometry: thickness, extent, text
//   3. Drawing primitives on the AES workstation
//   4. Drawing one object
//   5. The objc_* calls
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gem/vdi.h"
#include "host/aes/object_tree.h"
#include "host/trace.h"
#include "host/vdi/vdi_host.h"

namespace host::aes {

// ------------------------------------------------------------------------
// 1. TreeIndex

namespace {

// The number of objects of a tree: up to the first LASTOB, reading no
// object beyond the furthest one a link already read points at.
int tree_length(const OBJECT* tree) {
    // A null tree counts as empty, so the constructor skips the walk and valid() then refuses
    // every index.
    if (tree == nullptr) return 0;
    int furthest = 0;
    int i = 0;
    // The limit grows as links are read. At first only the root may be read; a root with ob_head 1
    // and ob_tail 3 raises furthest to 3, which opens objects 1 to 3. Negative links never raise
    // it.
    for (; i <= furthest && i < kMaxTreeObjects; ++i) {
        const OBJECT& o = tree[i];
        // Tested before the object's links, so the links of the last object cannot lengthen the
        // tree.
        if (o.ob_flags & LASTOB) return i + 1;
        for (int link : {o.ob_next, o.ob_head, o.ob_tail})
            if (link > furthest && link < kMaxTreeObjects) furthest = link;
    }
    // Reached only without LASTOB: i is then furthest + 1, or kMaxTreeObjects when the cap ended
    // the loop.
    return i;
}

// children() returns a reference, so the answer for an invalid index has to be an object that
// outlives the call.
const std::vector<int16_t> kNoChildren;

}  // namespace

// Links and positions are captured here, but the tree itself is only pointed to: rect() takes
// sizes and hidden() takes flags from it at the time of the call. The tree must outlive the index,
// and a moved or relinked object needs a new index.
TreeIndex::TreeIndex(const OBJECT* tree) : tree_(tree), count_(tree_length(tree)) {
    reached_.assign(count_, 0);
    parent_.assign(count_, -1);
    children_.resize(count_);
    abs_x_.assign(count_, 0);
    abs_y_.assign(count_, 0);
    // The vectors must have their full size by now, because walk() indexes them without checks.
    if (count_ > 0) walk(0);
}

const std::vector<int16_t>& TreeIndex::children(int object) const {
    return valid(object) ? children_[object] : kNoChildren;
}

// The position comes from the walk and the size straight from the tree, so an object not reached
// yet is reported at 0, 0 with its own size.
GRect TreeIndex::rect(int object) const {
    if (!valid(object)) return {};
    const OBJECT& o = tree_[object];
    return {static_cast<int16_t>(abs_x_[object]), static_cast<int16_t>(abs_y_[object]), o.ob_width,
            o.ob_height};
}

// Climbs the parent links until the parent of the root, -1, fails valid(). The step count caps the
// climb at the number of objects.
bool TreeIndex::hidden(int object) const {
    for (int steps = 0; valid(object) && steps < count_; ++steps) {
        if (tree_[object].ob_flags & HIDETREE) return true;
        object = parent_[object];
    }
    return false;
}

// An object already reached keeps its parent and position. A newly walked one keeps parent -1, and
// its chain stops at the first child that an earlier walk has claimed.
void TreeIndex::reach_from(int object) {
    if (valid(object) && !reached_[object]) walk(object);
}

// Places top at its own ob_x, ob_y and works downwards with a stack. An object is pushed only
// after its position is set, so the position of p is final when its children are added to it. The
// order of popping does not affect children_, since a whole sibling chain is appended in one go.
void TreeIndex::walk(int top) {
    reached_[top] = 1;
    abs_x_[top] = tree_[top].ob_x;
    abs_y_[top] = tree_[top].ob_y;
    std::vector<int> stack{top};
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        // The chain of p's children ends where it leads back to p; anything
        // else that is not a fresh object in range cuts it short.
        for (int c = tree_[p].ob_head; valid(c) && c != p && !reached_[c]; c = tree_[c].ob_next) {
            // Marked on being found, not on being popped: an object whose ob_next is itself, or
            // one that a second parent also links to, fails the loop test and is not pushed twice.
            // That bounds the walk to one visit per object.
            reached_[c] = 1;
            parent_[c] = static_cast<int16_t>(p);
            children_[p].push_back(static_cast<int16_t>(c));
            // Offsets add up along the path: a root at 100, a box at 8 in it and a text at 4 in
            // the box put the text at 112.
            abs_x_[c] = abs_x_[p] + tree_[c].ob_x;
            abs_y_[c] = abs_y_[p] + tree_[c].ob_y;
            stack.push_back(c);
        }
    }
}

// ------------------------------------------------------------------------
// 2. Geometry

intptr_t object_spec(const OBJECT& object) {
    // With INDIRECT, ob_spec is the address of the real value. A null address yields 0, which the
    // pointer types here treat as having no data.
    if (object.ob_flags & INDIRECT) {
        const intptr_t* p = reinterpret_cast<const intptr_t*>(object.ob_spec);
        return p != nullptr ? *p : 0;
    }
    return object.ob_spec;
}

namespace {

// Null when the object has no spec; callers test for that before reading a field.
const TEDINFO* tedinfo_of(const OBJECT& o) {
    return reinterpret_cast<const TEDINFO*>(object_spec(o));
}

// Texts come from resource files and callers; none is read past this.
constexpr std::size_t kMaxText = 512;

// Returns a copy, so later changes to the source do not affect it. A string without a terminator
// in its first 512 bytes is cut there.
std::string bounded(const char* s) {
    if (s == nullptr) return {};
    return std::string(s, strnlen(s, kMaxText));
}

// A text field's template with the text merged into its '_' positions; a
// text starting with '@' counts as empty.
std::string merged_template(const TEDINFO& t) {
    std::string tmpl = bounded(t.te_ptmplt);
    std::string text = bounded(t.te_ptext);
    if (!text.empty() && text[0] == '@') text.clear();
    // k is the next unused character of the text. Template "__.__" with text "12" becomes "12.__":
    // positions left over keep their '_', and text beyond the last position is dropped.
    std::size_t k = 0;
    for (char& c : tmpl)
        if (c == '_' && k < text.size()) c = text[k++];
    return tmpl;
}

// The same range that the signed byte of a box yields below, with -128 read as 128.
int clamp_thickness(int t) { return std::clamp(t, -127, 128); }

}  // namespace

// Positive values lie inside the object's rectangle, negative ones outside, and 0 means no frame.
// Extents, shadows and text insets all derive from this sign.
int object_thickness(const OBJECT& o) {
    switch (o.ob_type & 0xFF) {
        case G_BOX:
        case G_IBOX:
        case G_BOXCHAR: {
            // Bits 16 to 23 hold the thickness as a signed byte: 0x02 is two pixels inward, 0xFF
            // is -1 and so one pixel outward.
            int8_t t = static_cast<int8_t>((object_spec(o) >> 16) & 0xFF);
            return t == -128 ? 128 : t;  // 128 is inward, as the AES reads it
        }
        case G_BOXTEXT:
        case G_FBOXTEXT: {
            const TEDINFO* t = tedinfo_of(o);
            return t != nullptr ? clamp_thickness(t->te_thickness) : 0;
        }
        // EXIT and DEFAULT each add one pixel, so 3 takes both flags; DEFAULT alone gives 2.
        case G_BUTTON:
            // Outward: a plain button 1, an exit button 2, the default 3.
            return -(1 + ((o.ob_flags & EXIT) ? 1 : 0) + ((o.ob_flags & DEFAULT) ? 1 : 0));
        default: return 0;
    }
}

namespace {

struct Margins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

constexpr int kOutlineGap = 2;  // white between an object's edge and its outline

// Twice the frame, at least 2: thickness 0 gives 2, thickness -3 gives 6. Both margins_of and
// draw_object use it, so the extent and the drawn shadow stay equal.
int shadow_depth(int thickness) { return 2 * std::max(1, std::abs(thickness)); }

// How far painting goes beyond the rectangle on each side. This must match what draw_object
// paints, or a redraw clipped to the extent would cut off an outline or shadow. An inward frame
// adds nothing.
Margins margins_of(const OBJECT& o) {
    int t = object_thickness(o);
    int out = t < 0 ? -t : 0;
    Margins m{out, out, out, out};
    if (o.ob_state & OUTLINED) {
        // Border, gap and a line of one pixel: a plain button has 1 + 2 + 1 = 4 on each side.
        int ring = out + kOutlineGap + 1;
        m = {ring, ring, ring, ring};
    }
    if (o.ob_state & SHADOWED) {
        // The shadow only widens right and bottom, and the larger of ring and shadow wins. A plain
        // button gives 1 + 2 = 3, below its ring of 4; a default exit button gives 3 + 6 = 9,
        // above its ring of 6.
        int s = out + shadow_depth(t);
        m.right = std::max(m.right, s);
        m.bottom = std::max(m.bottom, s);
    }
    return m;
}

}  // namespace

// A shadowed plain button of 80 by 16 at 100, 50 has margins 1, 1, 3, 3, so its extent is 84 by 20
// at 99, 49. HIDETREE is not considered.
GRect object_extent(const OBJECT* tree, const TreeIndex& index, int object) {
    if (!index.valid(object)) return {};
    GRect r = index.rect(object);
    Margins m = margins_of(tree[object]);
    return {static_cast<int16_t>(r.x - m.left), static_cast<int16_t>(r.y - m.top),
            static_cast<int16_t>(r.w + m.left + m.right),
            static_cast<int16_t>(r.h + m.top + m.bottom)};
}

std::string object_text(const OBJECT& o) {
    std::string s;
    switch (o.ob_type & 0xFF) {
        case G_BUTTON:
        case G_STRING:
        case G_TITLE: s = bounded(reinterpret_cast<const char*>(object_spec(o))); break;
        case G_TEXT:
        case G_BOXTEXT:
            if (const TEDINFO* t = tedinfo_of(o)) s = bounded(t->te_ptext);
            break;
        case G_FTEXT:
        case G_FBOXTEXT:
            if (const TEDINFO* t = tedinfo_of(o)) s = merged_template(*t);
            break;
        case G_BOXCHAR: {
            // The character is the top byte of the low 32 bits; the mask drops whatever the shift
            // brings in above it.
            char c = static_cast<char>((object_spec(o) >> 24) & 0xFF);
            if (c != 0) s = std::string(1, c);
            break;
        }
        case G_ICON: {
            const ICONBLK* ib = reinterpret_cast<const ICONBLK*>(object_spec(o));
            if (ib != nullptr) s = bounded(ib->ib_ptext);
            break;
        }
        default: break;
    }
    // Spaces at both ends are removed, so padded labels compare equal to their bare text. A text
    // of spaces alone becomes empty.
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// ------------------------------------------------------------------------
// 3. Drawing primitives. Every call sets the attributes it needs: the AES
// workstation is shared by all of the AES's drawing.

namespace {

// Saturates instead of wrapping: 40000 becomes 32767 and not a negative coordinate on the other
// side of the screen.
int16_t w16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Fill pattern 1..6 of a colour word as VDI fill styles, 7 solid, 0 hollow.
void fill_box(int x, int y, int w, int h, int colour, int pattern, int16_t mode = MD_REPLACE) {
    // Callers rely on this test: frame() passes side strips whose height can be zero or negative.
    if (w <= 0 || h <= 0) return;
    int16_t v = vdi();
    vswr_mode(v, mode);
    if (pattern == 0) {
        vsf_interior(v, FIS_HOLLOW);
    } else if (pattern >= 7) {
        vsf_interior(v, FIS_SOLID);
    } else {
        vsf_interior(v, FIS_PATTERN);
        vsf_style(v, static_cast<int16_t>(pattern));
    }
    vsf_color(v, static_cast<int16_t>(colour));
    vsf_perimeter(v, 0);
    // VDI corners are inclusive, hence the -1: x 10 and width 5 cover pixels 10 to 14.
    int16_t pxy[4] = {w16(x), w16(y), w16(x + w - 1), w16(y + h - 1)};
    vr_recfl(v, pxy);
}

void solid(int x, int y, int w, int h, int colour) { fill_box(x, y, w, h, colour, 7); }

void invert(int x, int y, int w, int h) { fill_box(x, y, w, h, 1, 7, MD_XOR); }

// A frame of |t| pixels, inside the rectangle when t > 0, outside when t < 0.
void frame(int x, int y, int w, int h, int t, int colour) {
    if (t == 0 || w <= 0 || h <= 0) return;
    // An outward frame is an inward one on a larger rectangle: x 100, width 80, t -2 becomes x 98,
    // width 84, t 2.
    if (t < 0) {
        int o = -t;
        x -= o;
        y -= o;
        w += 2 * o;
        h += 2 * o;
        t = o;
    }
    // Half the size, rounded up, is enough to fill the rectangle; a thicker frame would spill out
    // of the far side. For a height of 5 the limit is 3, and the side strips below then have
    // height -1 and vanish in fill_box.
    t = std::min({t, (w + 1) / 2, (h + 1) / 2});
    solid(x, y, w, t, colour);
    solid(x, y + h - t, w, t, colour);
    solid(x, y + t, t, h - 2 * t, colour);
    solid(x + w - t, y + t, t, h - 2 * t, colour);
}

// Text with the top of its cells at y.
void text_at(int x, int y, const std::string& s, int colour, bool opaque) {
    if (s.empty()) return;
    int16_t v = vdi();
    int16_t ho, vo;
    // Horizontal 0 is left and vertical 5 is the top of the cell. The values handed back in ho and
    // vo are not needed.
    vst_alignment(v, 0, 5, &ho, &vo);
    vst_color(v, static_cast<int16_t>(colour));
    vst_effects(v, 0);
    vswr_mode(v, opaque ? MD_REPLACE : MD_TRANS);
    v_gtext(v, w16(x), w16(y), s.c_str());
}

// Counts bytes times the cell width, so it holds for a font with fixed cells and one byte per
// character.
int text_width(const std::string& s) { return static_cast<int>(s.size()) * char_w(); }

// Left 0, right 1, centred 2 within w; vertically centred within h.
void text_in(int x, int y, int w, int h, const std::string& s, int just, int colour, bool opaque) {
    int tx = x;
    // Nothing is shortened here. Text wider than w gives a negative difference: right-justified
    // text then starts left of x, and centred text sticks out on both sides, up to the clip
    // rectangle.
    if (just == 1) tx = x + w - text_width(s);
    if (just == 2) tx = x + (w - text_width(s)) / 2;
    text_at(tx, y + (h - char_h()) / 2, s, colour, opaque);
}

// A one-plane device-format bitmap (rows of whole 16-bit words).
void blit_bits(const void* bits, int words_per_row, int rows, int sx, int sy, int w, int h, int dx,
               int dy, int16_t set_colour) {
    if (bits == nullptr || words_per_row <= 0 || rows <= 0 || w <= 0 || h <= 0) return;
    MFDB src{};
    src.fd_addr = const_cast<void*>(bits);
    src.fd_w = w16(words_per_row * 16);
    src.fd_h = w16(rows);
    src.fd_wdwidth = w16(words_per_row);
    src.fd_stand = 0;
    src.fd_nplanes = 1;
    // A raster block with a null address stands for the screen in the VDI.
    MFDB screen{};
    int16_t pxy[8] = {w16(sx), w16(sy), w16(sx + w - 1), w16(sy + h - 1),
                      w16(dx), w16(dy), w16(dx + w - 1), w16(dy + h - 1)};
    // The first entry colours the set bits. In transparent mode the clear bits leave the screen as
    // it was, so the second has no effect.
    int16_t colours[2] = {set_colour, 0};
    vrt_cpyfm(vdi(), MD_TRANS, pxy, &src, &screen, colours);
}

// Greys a rectangle: every other pixel, in a checkerboard fixed to the
// screen, turns white.
void grey_out(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    // Rows are padded to whole words: a width of 20 takes 2 words, or 4 bytes per row.
    int words = (w + 15) / 16;
    std::vector<uint8_t> bits(static_cast<std::size_t>(words) * 2 * h);
    for (int row = 0; row < h; ++row) {
        // The byte depends on the parity of screen position and row, so that the pixels turned
        // white are those with an even x + y on the screen. Overlapping grey areas therefore hit
        // the same pixels and do not add up to solid white.
        uint8_t b = ((row + x + y) & 1) == 0 ? 0xAA : 0x55;
        std::fill_n(bits.begin() + static_cast<std::ptrdiff_t>(row) * words * 2, words * 2, b);
    }
    MFDB src{};
    src.fd_addr = bits.data();
    src.fd_w = w16(words * 16);
    src.fd_h = w16(h);
    src.fd_wdwidth = w16(words);
    src.fd_nplanes = 1;
    MFDB screen{};
    int16_t pxy[8] = {0, 0, w16(w - 1), w16(h - 1), w16(x), w16(y), w16(x + w - 1), w16(y + h - 1)};
    int16_t colours[2] = {0, 0};
    vrt_cpyfm(vdi(), MD_TRANS, pxy, &src, &screen, colours);
}

void cross(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    int16_t v = vdi();
    vswr_mode(v, MD_XOR);
    vsl_type(v, 1);
    vsl_width(v, 1);
    vsl_color(v, 1);
    int16_t a[4] = {w16(x), w16(y), w16(x + w - 1), w16(y + h - 1)};
    int16_t b[4] = {w16(x + w - 1), w16(y), w16(x), w16(y + h - 1)};
    v_pline(v, 2, a);
    v_pline(v, 2, b);
}

constexpr char kCheckGlyph = static_cast<char>(0xFB);  // the square-root tick of code page 437

// ------------------------------------------------------------------------
// 4. Drawing one object

struct ColourWord {
    // Taken from the word from the top down: 0x13F2 gives border 1, text 3, opaque set, pattern 7
    // and interior 2. The digit F holds both the opaque bit and the pattern.
    int border, text, pattern, interior;
    bool opaque;
    explicit ColourWord(uint16_t c)
        : border((c >> 12) & 15),
          text((c >> 8) & 15),
          pattern((c >> 4) & 7),
          interior(c & 15),
          opaque((c & 0x80) != 0) {}
};

// Without the fill only the frame is painted, and whatever lies under the object shows through.
void draw_boxed(const GRect& r, uint16_t colours, int thickness, bool filled) {
    ColourWord c(colours);
    if (filled) fill_box(r.x, r.y, r.w, r.h, c.interior, c.pattern);
    frame(r.x, r.y, r.w, r.h, thickness, c.border);
}

void draw_tedinfo(const OBJECT& o, const GRect& r, bool boxed, bool merged) {
    const TEDINFO* t = tedinfo_of(o);
    if (t == nullptr) return;
    ColourWord c(static_cast<uint16_t>(t->te_color));
    // te_thickness counts only for the boxed types; plain text fields get neither frame nor inset.
    const int thickness = boxed ? object_thickness(o) : 0;
    const int inset = std::max(0, thickness);  // an inward frame takes room from the text
    if (boxed) fill_box(r.x, r.y, r.w, r.h, c.interior, c.pattern);
    std::string s = merged ? merged_template(*t) : bounded(t->te_ptext);
    int just = t->te_just == 1 ? 1 : t->te_just == 2 ? 2 : 0;
    text_in(r.x + inset, r.y, r.w - 2 * inset, r.h, s, just, c.text, c.opaque);
    // The frame goes on top: opaque text reaching the edge must not cover it.
    if (boxed) frame(r.x, r.y, r.w, r.h, thickness, c.border);
}

void draw_image(const OBJECT& o, const GRect& r) {
    const BITBLK* b = reinterpret_cast<const BITBLK*>(object_spec(o));
    // bi_wb is a width in bytes and has to be even, because the blit takes rows of whole words.
    if (b == nullptr || b->bi_wb <= 0 || (b->bi_wb & 1) || b->bi_hl <= 0) return;
    // The size comes from the bitmap and not from the object: 4 bytes per row with bi_x 8 leave 24
    // pixels. A bitmap larger than the object paints past its rectangle.
    int w = b->bi_wb * 8 - b->bi_x;
    int h = b->bi_hl - b->bi_y;
    if (b->bi_x < 0 || b->bi_y < 0 || w <= 0 || h <= 0) return;
    blit_bits(b->bi_pdata, b->bi_wb / 2, b->bi_hl, b->bi_x, b->bi_y, w, h, r.x, r.y, b->bi_color);
}

void draw_icon(const OBJECT& o, const GRect& r) {
    const ICONBLK* ib = reinterpret_cast<const ICONBLK*>(object_spec(o));
    if (ib == nullptr) return;
    int fg = (ib->ib_char >> 8) & 15;
    int bg = (ib->ib_char >> 12) & 15;
    // A selected icon is shown by exchanging its colours, which is why draw_object leaves icons
    // out of its inversion.
    if (o.ob_state & SELECTED) std::swap(fg, bg);
    int ix = r.x + ib->ib_xicon, iy = r.y + ib->ib_yicon;
    if (ib->ib_wicon > 0 && ib->ib_hicon > 0) {
        int words = (ib->ib_wicon + 15) / 16;
        // The mask lays down the ground and the image goes over it; in the other order the mask
        // would cover the image.
        blit_bits(ib->ib_pmask, words, ib->ib_hicon, 0, 0, ib->ib_wicon, ib->ib_hicon, ix, iy,
                  static_cast<int16_t>(bg));
        blit_bits(ib->ib_pdata, words, ib->ib_hicon, 0, 0, ib->ib_wicon, ib->ib_hicon, ix, iy,
                  static_cast<int16_t>(fg));
    }
    char ch = static_cast<char>(ib->ib_char & 0xFF);
    if (ch != 0) text_at(ix + ib->ib_xchar, iy + ib->ib_ychar, std::string(1, ch), fg, false);
    std::string caption = bounded(ib->ib_ptext);
    if (ib->ib_wtext > 0 && ib->ib_htext > 0) {
        // The caption is placed relative to the object, whereas the single character above is
        // placed relative to the icon image.
        int tx = r.x + ib->ib_xtext, ty = r.y + ib->ib_ytext;
        solid(tx, ty, ib->ib_wtext, ib->ib_htext, bg);
        text_in(tx, ty, ib->ib_wtext, ib->ib_htext, caption, 2, fg, false);
    }
}

// The object's own content: box, text, image.
void draw_content(const OBJECT& o, const GRect& r) {
    // The meaning depends on the type: for the box types a colour word in the low 16 bits with
    // thickness and character above it, for the others a pointer.
    intptr_t value = object_spec(o);
    switch (o.ob_type & 0xFF) {
        case G_BOX: draw_boxed(r, static_cast<uint16_t>(value), object_thickness(o), true); break;
        case G_IBOX: draw_boxed(r, static_cast<uint16_t>(value), object_thickness(o), false); break;
        case G_BOXCHAR: {
            draw_boxed(r, static_cast<uint16_t>(value), object_thickness(o), true);
            char ch = static_cast<char>((value >> 24) & 0xFF);
            ColourWord c(static_cast<uint16_t>(value));
            if (ch != 0) text_in(r.x, r.y, r.w, r.h, std::string(1, ch), 2, c.text, c.opaque);
            break;
        }
        case G_TEXT: draw_tedinfo(o, r, false, false); break;
        case G_BOXTEXT: draw_tedinfo(o, r, true, false); break;
        case G_FTEXT: draw_tedinfo(o, r, false, true); break;
        case G_FBOXTEXT: draw_tedinfo(o, r, true, true); break;
        case G_IMAGE: draw_image(o, r); break;
        case G_ICON: draw_icon(o, r); break;
        case G_BUTTON:
            solid(r.x, r.y, r.w, r.h, 0);
            frame(r.x, r.y, r.w, r.h, object_thickness(o), 1);
            text_in(r.x, r.y, r.w, r.h, bounded(reinterpret_cast<const char*>(value)), 2, 1, false);
            break;
        case G_STRING:
        case G_TITLE:
            text_in(r.x, r.y, r.w, r.h, bounded(reinterpret_cast<const char*>(value)), 0, 1, true);
            break;
        default: break;  // G_USERDEF and unknown types: nothing to draw
    }
}

// A type refused here gets no state effects either, but draw_subtree still goes on to its
// children.
bool is_drawn_type(const OBJECT& o) {
    int t = o.ob_type & 0xFF;
    return t >= G_BOX && t <= G_TITLE && t != G_USERDEF;
}

void draw_object(const OBJECT& o, const GRect& r) {
    if (!is_drawn_type(o)) return;
    // The order matters: outline and shadow go under the content, the check mark and cross go over
    // it, then selection inverts all of that within r, and greying comes last so its white pixels
    // are not inverted. Outward borders, outline and shadow lie outside r and keep their colours
    // when selected.
    int t = object_thickness(o);
    int out = t < 0 ? -t : 0;
    if (o.ob_state & OUTLINED) {
        int ring = out + kOutlineGap + 1;
        frame(r.x - out, r.y - out, r.w + 2 * out, r.h + 2 * out, -kOutlineGap, 0);
        // For a plain button out is 1 and ring is 4: the white gap covers the 2 pixels beyond the
        // border, and this line is drawn around r grown by 3, which puts it on the fourth pixel.
        frame(r.x - ring + 1, r.y - ring + 1, r.w + 2 * (ring - 1), r.h + 2 * (ring - 1), -1, 1);
    }
    if (o.ob_state & SHADOWED) {
        // Below and right of the outer edge, border included.
        int s = shadow_depth(t);
        int x2 = r.x + r.w + out, y2 = r.y + r.h + out;
        // Both strips are as long as the outer edge but shifted by s, so they meet in the lower
        // right corner and leave the upper right and lower left open.
        solid(x2, r.y - out + s, s, r.h + 2 * out, 1);
        solid(r.x - out + s, y2, r.w + 2 * out, s, 1);
    }
    draw_content(o, r);
    if (o.ob_state & CHECKED) text_at(r.x + 2, r.y + (r.h - char_h()) / 2, {kCheckGlyph}, 1, false);
    if (o.ob_state & CROSSED) cross(r.x, r.y, r.w, r.h);
    if ((o.ob_state & SELECTED) && (o.ob_type & 0xFF) != G_ICON) invert(r.x, r.y, r.w, r.h);
    if (o.ob_state & DISABLED) grey_out(r.x, r.y, r.w, r.h);
}

void draw_subtree(const OBJECT* tree, const TreeIndex& index, int object, int depth) {
    // Depth-first with an explicit stack: children drawn after (over) their
    // parent, in sibling order.
    struct Item {
        int object, depth;
    };
    std::vector<Item> stack{{object, depth}};
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        const OBJECT& o = tree[it.object];
        // The children are not pushed, so the whole subtree stays undrawn. Only flags from the
        // starting object downwards are looked at, not those of its ancestors.
        if (o.ob_flags & HIDETREE) continue;
        draw_object(o, index.rect(it.object));
        // Depth 0 draws the object alone, depth 1 adds its direct children.
        if (it.depth <= 0) continue;
        const std::vector<int16_t>& kids = index.children(it.object);
        // Pushed in reverse because the stack hands back the last one first: children 1, 2, 3 are
        // popped as 1, 2, 3, each with its subtree finished before the next sibling starts.
        for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back({*k, it.depth - 1});
    }
}

// False means nothing would be visible and no clip was set, so the caller must not draw. After
// true, clip_off has to follow, since the workstation is shared.
bool set_clip(const GRect& clip) {
    GRect c = intersect(clip, screen_rect());
    if (c.empty()) return false;
    int16_t pxy[4] = {c.x, c.y, w16(c.x + c.w - 1), w16(c.y + c.h - 1)};
    vs_clip(vdi(), 1, pxy);
    return true;
}

void clip_off() { vs_clip(vdi(), 0, nullptr); }

void draw_clipped(const OBJECT* tree, TreeIndex& index, int start, int depth, const GRect& clip) {
    if (!index.valid(start)) return;
    // Gives a start object that the root does not lead to its position and children before
    // anything is drawn.
    index.reach_from(start);
    if (!set_clip(clip)) return;
    draw_subtree(tree, index, start, depth);
    clip_off();
}

}  // namespace

void redraw_object(OBJECT* tree, int object) {
    TreeIndex index(tree);
    // Drawing starts at the root, so the background behind the object is restored too. The extent
    // ignores HIDETREE, so calling this after hiding an object wipes it from the screen.
    draw_clipped(tree, index, 0, MAX_DEPTH, object_extent(tree, index, object));
}

}  // namespace host::aes

// ------------------------------------------------------------------------
// 5. The objc_* calls

using host::aes::GRect;
using host::aes::TreeIndex;

int16_t objc_draw(OBJECT* tree, int16_t start, int16_t depth, int16_t clip_x, int16_t clip_y,
                  int16_t clip_w, int16_t clip_h) {
    if (host::trace_on())
        host::trace_call("objc_draw", {start, depth, clip_x, clip_y, clip_w, clip_h});
    // Built anew on each call, so changes the caller made to the tree since the last one are taken
    // in.
    TreeIndex index(tree);
    if (!index.valid(start)) return 0;
    host::aes::draw_clipped(tree, index, start, depth, GRect{clip_x, clip_y, clip_w, clip_h});
    // Success means that start was a valid index; it is also returned when the clip was empty or
    // the object hidden.
    return 1;
}

int16_t objc_offset(OBJECT* tree, int16_t object, int16_t* x, int16_t* y) {
    TreeIndex index(tree);
    int16_t ox = 0, oy = 0;
    bool ok = index.valid(object);
    if (ok) {
        index.reach_from(object);
        ox = static_cast<int16_t>(index.abs_x(object));
        oy = static_cast<int16_t>(index.abs_y(object));
    }
    // Either pointer may be null, and an invalid object stores 0, 0 along with the result 0.
    if (x != nullptr) *x = ox;
    if (y != nullptr) *y = oy;
    return ok ? 1 : 0;
}

int16_t objc_find(OBJECT* tree, int16_t start, int16_t depth, int16_t x, int16_t y) {
    TreeIndex index(tree);
    if (!index.valid(start)) return NIL;
    index.reach_from(start);
    // Only the start object's own flag is tested here; a hidden ancestor does not prevent a hit.
    if (tree[start].ob_flags & HIDETREE) return NIL;
    if (!index.rect(start).contains(x, y)) return NIL;
    int found = start;
    // Goes down one level per turn without backtracking, so depth 0 can only answer start. A child
    // that sticks out of its parent is not found there, because the parent must contain the point
    // first. Plain rectangles are used, without outward borders or shadows.
    for (int level = 0; level < depth; ++level) {
        int next = -1;
        // The last child under the point is the one drawn on top.
        for (int16_t c : index.children(found))
            if (!(tree[c].ob_flags & HIDETREE) && index.rect(c).contains(x, y)) next = c;
        if (next < 0) break;
        found = next;
    }
    return static_cast<int16_t>(found);
}

int16_t objc_change(OBJECT* tree, int16_t object, int16_t /*reserved*/, int16_t clip_x,
                    int16_t clip_y, int16_t clip_w, int16_t clip_h, uint16_t new_state,
                    int16_t redraw) {
    if (host::trace_on()) host::trace_call("objc_change", {object, new_state, redraw});
    TreeIndex index(tree);
    if (!index.valid(object)) return 0;
    // Stored whatever redraw says. The index stays usable, since a state changes neither links nor
    // positions.
    tree[object].ob_state = new_state;
    if (redraw == 1) {
        // The tree is drawn again over the object's area, so that what lies
        // under an object without a background of its own comes back.
        GRect area = host::aes::intersect(GRect{clip_x, clip_y, clip_w, clip_h},
                                          host::aes::object_extent(tree, index, object));
        host::aes::draw_clipped(tree, index, 0, MAX_DEPTH, area);
    }
    return 1;
}
