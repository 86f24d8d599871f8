// v_gtext: the system font's 8 x 16 cells, one per byte of the text.
//
// Each pixel line of the text is one run of source bits (the glyph rows of
// the visible characters side by side), combined with the screen line by
// the logic mode that stands for the writing mode and colour. In replace
// mode that paints every cell whole, its background included. At x on a
// byte boundary the glyph rows are whole destination bytes.
#include <algorithm>
#include <cstring>

#include "host/trace.h"
#include "host/vdi/internal.h"
#include "host/vdi/vdi_host.h"

namespace host::vdi {
namespace {

constexpr int16_t kThicken = 0x01;
constexpr int16_t kLight = 0x02;
constexpr int16_t kSkew = 0x04;
constexpr int16_t kUnderline = 0x08;
constexpr int16_t kOutline = 0x10;
constexpr int16_t kShadow = 0x20;

// A glyph with text effects applied, kept inside its cell so the text grid
// stays 8 pixels wide whatever the effects.
void apply_effects(const uint8_t* in, uint8_t* out, int16_t effects, int ascent) {
    uint8_t g[16];
    std::memcpy(g, in, 16);
    if (effects & kThicken)
        for (uint8_t& r : g) r = static_cast<uint8_t>(r | (r >> 1));
    if (effects & kLight)
        for (int r = 0; r < 16; ++r) g[r] &= (r & 1) ? 0x55 : 0xAA;
    if (effects & kSkew) {
        for (int r = 0; r < 16; ++r) {
            int lean = (ascent - 1 - r) / 4;  // rows above the baseline lean right
            g[r] = lean >= 0 ? static_cast<uint8_t>(g[r] >> lean)
                             : static_cast<uint8_t>(g[r] << -lean);
        }
    }
    if (effects & kOutline) {
        uint8_t o[16];
        for (int r = 0; r < 16; ++r) {
            unsigned grown = 0;
            for (int k = r - 1; k <= r + 1; ++k)
                if (k >= 0 && k < 16) grown |= g[k] | (g[k] >> 1) | (g[k] << 1);
            o[r] = static_cast<uint8_t>(grown & ~static_cast<unsigned>(g[r]));
        }
        std::memcpy(g, o, 16);
    }
    if (effects & kShadow) {
        for (int r = 15; r >= 1; --r) g[r] = static_cast<uint8_t>(g[r] | (g[r - 1] >> 1));
    }
    if ((effects & kUnderline) && ascent < 16) g[ascent] = 0xFF;
    std::memcpy(out, g, 16);
}

}  // namespace
}  // namespace host::vdi

void v_gtext(int16_t handle, int16_t x, int16_t y, const char* text) {
    if (host::trace_on()) host::trace_text("v_gtext", {handle, x, y}, text ? text : "");
    host::vdi::Workstation* ws = host::vdi::workstation(handle);
    if (!ws || !text) return;
    const std::size_t len = std::strlen(text);
    if (len == 0) return;
    const auto* codes = reinterpret_cast<const unsigned char*>(text);
    const host::SystemFont& font = host::system_font();

    // Texts far longer than any screen are cut to what can be visible.
    const long long width = static_cast<long long>(len) * font.cell_w;
    long long left = x;
    if (ws->align_h == 1) left -= width / 2;
    if (ws->align_h == 2) left -= width;
    const int top = host::vdi_text_top(handle, y);
    host::PixelRect box = host::vdi::output_clip(*ws);
    if (box.empty() || left > box.x2 || left + width - 1 < box.x1) return;
    box.y1 = std::max(box.y1, top);
    box.y2 = std::min(box.y2, top + font.cell_h - 1);
    box.x1 = static_cast<int>(std::max<long long>(box.x1, left));
    box.x2 = static_cast<int>(std::min<long long>(box.x2, left + width - 1));
    if (box.empty()) return;

    const int c0 = static_cast<int>((box.x1 - left) / font.cell_w);
    const int c1 = static_cast<int>((box.x2 - left) / font.cell_w);
    const int count = c1 - c0 + 1;
    const int first_x = static_cast<int>(left + static_cast<long long>(c0) * font.cell_w);

    // The glyph of each visible character, with effects when any are set.
    uint8_t* styled = nullptr;
    if (ws->text_effects) {
        styled = host::vdi::scratch(2, static_cast<std::size_t>(count) * 16);
        for (int i = 0; i < count; ++i)
            host::vdi::apply_effects(font.glyphs[codes[c0 + i]], styled + 16 * i, ws->text_effects,
                                     font.ascent);
    }

    // Where each visible character's 16 rows are.
    const auto cell = [&](int i) -> const uint8_t* {
        return styled ? styled + 16 * i : font.glyphs[codes[c0 + i]];
    };
    const int op = host::vdi::write_op(ws->write_mode, host::vdi::plane_colour(ws->text_colour));
    host::Framebuffer& fb = host::screen();
    // Black text in replace mode in byte-aligned cells: each glyph row is a
    // destination byte, whole or, in a cell the clip cuts, masked. (A
    // window's work area is often a pixel wider than its cells, so its
    // rightmost cell is cut.)
    if (op == S_ONLY && (first_x & 7) == 0) {
        const int r0 = box.y1 - top;
        const int rows = box.y2 - box.y1 + 1;
        const std::ptrdiff_t stride = fb.stride();
        uint8_t* d0 = fb.line(box.y1) + (first_x >> 3);
        const uint8_t lm = host::vdi::left_mask(box.x1);
        const uint8_t rm = host::vdi::right_mask(box.x2);
        for (int i = 0; i < count; ++i) {
            uint8_t g[16];
            std::memcpy(g, cell(i), 16);
            uint8_t* d = d0 + i;
            uint8_t m = 0xFF;
            if (i == 0) m &= lm;
            if (i == count - 1) m &= rm;
            if (m == 0xFF) {
                for (int r = 0; r < rows; ++r) d[r * stride] = g[r0 + r];
            } else {
                const auto keep = static_cast<uint8_t>(~m);
                for (int r = 0; r < rows; ++r)
                    d[r * stride] = static_cast<uint8_t>((d[r * stride] & keep) | (g[r0 + r] & m));
            }
        }
        fb.mark_dirty(box.x1, box.y1, box.x2, box.y2);
        return;
    }
    uint8_t* row = host::vdi::scratch(1, static_cast<std::size_t>(count));
    const int w = box.x2 - box.x1 + 1;
    for (int py = box.y1; py <= box.y2; ++py) {
        const int r = py - top;
        for (int i = 0; i < count; ++i) row[i] = cell(i)[r];
        host::vdi::combine_span(op, fb.line(py), box.x1, w, row, count, box.x1 - first_x);
    }
    fb.mark_dirty(box.x1, box.y1, box.x2, box.y2);
}
