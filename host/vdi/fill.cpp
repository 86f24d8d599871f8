// vr_recfl: rectangles filled with the workstation's interior, style,
// colour and writing mode; never a perimeter.
//
// Patterns are 16 x 16 and tied to the screen (x and y modulo 16), so
// neighbouring fills join without seams. Styles 1 to 8 are greys of rising
// density, 4 the even chequer used for the desktop and for greying out;
// 9 to 24 are simple figures. Hatches are lines at a few angles and
// spacings. A hollow interior has no set bits at all; solid and user
// interiors are all set.
#include <array>
#include <cstring>

#include "host/trace.h"
#include "host/vdi/internal.h"

namespace host::vdi {
namespace {

using Pattern = std::array<uint16_t, 16>;

// Calls bit for x and y from 0 to 15. x = 0 goes to 0x8000, the leftmost pixel, so the high byte
// of a row is its left half.
template <typename F>
Pattern make(F bit) {
    Pattern p{};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (bit(x, y)) p[y] = static_cast<uint16_t>(p[y] | (0x8000u >> x));
    return p;
}

// An ordered 4 x 4 dither: level 0..16 of 16 pixels set.
Pattern dither(int level) {
    // Each number from 0 to 15 stands here once, so level n sets exactly n pixels in every 4 x 4
    // tile. Level 8 picks even x on even rows and odd x on odd rows, the chequer.
    static constexpr int order[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return make([level](int x, int y) { return order[y & 3][x & 3] < level; });
}

// Entry 0 of both arrays stays blank so that a style number is the index. Each test below repeats
// after a divisor of 16 pixels in x and in y; a figure with another period would show seams.
struct Patterns {
    std::array<Pattern, 25> fill{};   // 1..24
    std::array<Pattern, 13> hatch{};  // 1..12
    Pattern none{};
    Pattern all{};

    Patterns() {
        all.fill(0xFFFF);
        // Style 4 takes level 8, and style 8 takes level 16, which is solid.
        static constexpr int greys[8] = {1, 2, 4, 8, 10, 12, 14, 16};
        for (int i = 0; i < 8; ++i) fill[i + 1] = dither(greys[i]);
        // Bricks: a line every 8 rows, with the upright joint at x = 0 in rows 0 to 7 and at x = 8
        // in rows 8 to 15.
        fill[9] = make([](int x, int y) { return y % 8 == 0 || (x + (y / 8) * 8) % 16 == 0; });
        fill[10] = make([](int x, int y) { return (x + y) % 8 == 0 || y % 8 == 0; });
        fill[11] = make([](int x, int y) { return (x / 4 + y / 4) % 2 == 0; });
        fill[12] = make([](int x, int y) { return x % 4 == 0 && y % 4 == 0; });
        fill[13] = make([](int x, int y) { return (x + y) % 4 == 0; });
        // x - y goes down to -15; adding 16 keeps it positive and, being a multiple of 4, does not
        // move the lines.
        fill[14] = make([](int x, int y) { return (x - y + 16) % 4 == 0; });
        fill[15] = make([](int x, int y) { return x % 4 == 0 || y % 4 == 0; });
        fill[16] = make([](int x, int y) { return (x / 8 + y / 8) % 2 == 0; });
        fill[17] = make([](int, int y) { return y % 4 < 2; });
        fill[18] = make([](int x, int) { return x % 4 < 2; });
        fill[19] =
            make([](int x, int y) { return (x % 8 < 4) != (y % 8 < 4) && (x + y) % 2 == 0; });
        fill[20] = make([](int x, int y) { return x % 8 == 0 && y % 8 == 0; });
        // The set pixels move two to the left with each row down; the next style moves them one to
        // the left every two rows.
        fill[21] = make([](int x, int y) { return (x + 2 * y) % 8 == 0; });
        fill[22] = make([](int x, int y) { return (2 * x + y) % 8 == 0; });
        fill[23] = make(
            [](int x, int y) { return (x % 8 == 3 || x % 8 == 4) != (y % 8 == 3 || y % 8 == 4); });
        fill[24] = make([](int x, int y) { return ((x ^ y) & 5) == 0; });
        for (int s = 0; s < 2; ++s) {
            const int gap = s == 0 ? 8 : 4;  // wide hatches 1..6, dense ones 7..12
            // h starts at hatch[1] in the first pass and at hatch[7] in the second, so the same
            // six figures come in both spacings.
            Pattern* h = &hatch[1 + 6 * s];
            h[0] = make([gap](int x, int y) { return (x + y) % gap == 0; });
            h[1] = make([gap](int x, int y) { return (x - y + 16) % gap == 0; });
            h[2] =
                make([gap](int x, int y) { return (x + y) % gap == 0 || (x - y + 16) % gap == 0; });
            h[3] = make([gap](int x, int) { return x % gap == 0; });
            h[4] = make([gap](int, int y) { return y % gap == 0; });
            h[5] = make([gap](int x, int y) { return x % gap == 0 || y % gap == 0; });
        }
    }
};

// Built on the first call and kept, so the references handed out stay valid while the program
// runs.
const Patterns& patterns() {
    static const Patterns p;
    return p;
}

// A style outside its range falls back to 1, which also keeps the index inside the arrays.
const Pattern& interior_pattern(const Workstation& ws) {
    const Patterns& p = patterns();
    switch (ws.fill_interior) {
        case FIS_SOLID: return p.all;
        case FIS_PATTERN:
            return p.fill[ws.fill_style >= 1 && ws.fill_style <= 24 ? ws.fill_style : 1];
        case FIS_HATCH:
            return p.hatch[ws.fill_style >= 1 && ws.fill_style <= 12 ? ws.fill_style : 1];
        case FIS_USER: return p.all;
        default: return p.none;
    }
}

}  // namespace
}  // namespace host::vdi

void vr_recfl(int16_t handle, const int16_t* pxy) {
    // Recorded before the handle is looked up, so a call that draws nothing still appears in the
    // trace.
    if (host::trace_on()) {
        if (pxy)
            host::trace_call("vr_recfl", {handle, pxy[0], pxy[1], pxy[2], pxy[3]});
        else
            host::trace_call("vr_recfl", {handle});
    }
    host::vdi::Workstation* ws = host::vdi::workstation(handle);
    if (!ws || !pxy) return;
    const host::PixelRect box = host::vdi::intersect(
        host::vdi::ordered(pxy[0], pxy[1], pxy[2], pxy[3]), host::vdi::output_clip(*ws));
    if (box.empty()) return;

    // The pattern is the source of the logic mode, so a hollow fill is not always without effect:
    // in replace mode it paints the box white, while in MD_TRANS it leaves the screen unchanged.
    const host::vdi::Pattern& pat = host::vdi::interior_pattern(*ws);
    const int op = host::vdi::write_op(ws->write_mode, host::vdi::plane_colour(ws->fill_colour));
    // x1 = 5 and x2 = 20 give first = 0 and n = 3, with masks 0x07 and 0xF8.
    const int first = box.x1 >> 3;
    const int n = (box.x2 >> 3) - first + 1;
    const uint8_t lm = host::vdi::left_mask(box.x1);
    const uint8_t rm = host::vdi::right_mask(box.x2);
    uint8_t* row = host::vdi::scratch(1, static_cast<std::size_t>(n));
    host::Framebuffer& fb = host::screen();
    int built = -1;  // the pattern row the buffer holds
    for (int y = box.y1; y <= box.y2; ++y) {
        // Indexed by the screen line, not by the distance from the box's top; this ties the
        // pattern to the screen.
        const uint16_t word = pat[y & 15];
        // Compares the words, not the row numbers, so a solid fill builds its buffer once for the
        // whole box.
        if (built < 0 || pat[built] != word) {
            const auto hi = static_cast<uint8_t>(word >> 8);
            const auto lo = static_cast<uint8_t>(word & 0xFF);
            if (hi == lo) {
                std::memset(row, hi, static_cast<std::size_t>(n));
            } else {
                // Even screen bytes take the left half of the word. Counting from first makes a
                // fill that starts at x = 8 begin with lo.
                for (int i = 0; i < n; ++i) row[i] = ((first + i) & 1) ? lo : hi;
            }
            built = y & 15;
        }
        host::vdi::apply_row(op, fb.line(y) + first, row, n, lm, rm);
    }
    fb.mark_dirty(box.x1, box.y1, box.x2, box.y2);
}
