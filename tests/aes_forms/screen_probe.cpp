/*
 * Reads the headless framebuffer pixel by pixel so tests can check what was drawn. The rectangle
 * checks and the text search all go through pixel(), while clear_screen() writes the same
 * framebuffer directly. Rectangles are half-open: x + w and y + h lie just outside.
 */
#include "tests/aes_forms/screen_probe.h"

#include <cstring>

#include "host/vdi/framebuffer.h"
#include "host/vdi/vdi_host.h"

namespace aes_forms_test {

int pixel(int x, int y) { return host::screen().pixel(x, y); }

int black_in(const host::aes::GRect& r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) n += pixel(x, y);
    return n;
}

bool all_of(const host::aes::GRect& r, int colour) {
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            if (pixel(x, y) != colour) return false;
    return true;
}

namespace {

// Compares the whole cell, background included, so a stray pixel beside the letter fails the
// match.
bool glyph_at(int x, int y, unsigned char c, bool inverted) {
    const host::SystemFont& f = host::system_font();
    for (int row = 0; row < f.cell_h; ++row) {
        uint8_t bits = f.glyphs[c][row];
        for (int col = 0; col < f.cell_w; ++col) {
            // Bit 7 is the leftmost column: a row of 0x80 wants black at column 0 only.
            int want = (bits >> (7 - col)) & 1;
            if (inverted) want ^= 1;
            if (pixel(x + col, y + row) != want) return false;
        }
    }
    return true;
}

}  // namespace

// Only the first cell's origin must lie in r; later glyphs may run past its right edge.
bool text_in(const host::aes::GRect& r, const std::string& text, bool inverted) {
    const int cw = host::system_font().cell_w;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            bool all = true;
            for (std::size_t i = 0; i < text.size() && all; ++i)
                all = glyph_at(x + static_cast<int>(i) * cw, y, static_cast<unsigned char>(text[i]),
                               inverted);
            if (all) return true;
        }
    return false;
}

void clear_screen() {
    host::Framebuffer& fb = host::screen();
    std::memset(fb.data(), 0, static_cast<std::size_t>(fb.stride()) * fb.height());
    // The memset bypasses the drawing calls, so the change is reported here, with inclusive
    // corners.
    fb.mark_dirty(0, 0, fb.width() - 1, fb.height() - 1);
}

std::string grab(const host::aes::GRect& r) {
    std::string s;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) s += static_cast<char>('0' + pixel(x, y));
    return s;
}

}  // namespace aes_forms_test
