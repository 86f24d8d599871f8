// Text read back off a framebuffer, as a user reads the screen: a cell of
// 8 x 16 pixels at any x and y matches a character when its pixels are
// that character's glyph exactly. The input script's `await-text` and the
// tests read the screen this way; nothing here knows what drew it.
#include <array>
#include <map>

#include "host/vdi/framebuffer.h"
#include "host/vdi/vdi_host.h"

namespace host {
namespace {

using Cell = std::array<uint8_t, 16>;

// Glyph -> code, filled so that the preferred code of a shared glyph wins:
// printable ASCII, then the upper half, then the control codes.
const std::map<Cell, int>& glyph_codes() {
    static const std::map<Cell, int> codes = [] {
        std::map<Cell, int> m;
        const SystemFont& f = system_font();
        auto add = [&](int first, int last) {
            for (int c = first; c <= last; ++c) {
                Cell g;
                for (int r = 0; r < 16; ++r) g[r] = f.glyphs[c][r];
                m.emplace(g, c);  // keeps an earlier, preferred code
            }
        };
        add(0x20, 0x7E);
        add(0x80, 0xFF);
        add(0x00, 0x1F);
        add(0x7F, 0x7F);
        return m;
    }();
    return codes;
}

// The 8 pixels from (x, y) rightwards, leftmost in bit 7; x + 7 must lie on
// the line.
uint8_t bits_at(const Framebuffer& fb, int x, int y) {
    const uint8_t* line = fb.line(y);
    const int i = x >> 3;
    const int s = x & 7;
    if (s == 0) return line[i];
    return static_cast<uint8_t>((line[i] << s) | (line[i + 1] >> (8 - s)));
}

bool wholly_on(const Framebuffer& fb, int x, int top) {
    return x >= 0 && top >= 0 && x + 8 <= fb.width() && top + 16 <= fb.height();
}

bool cell_is(const Framebuffer& fb, int x, int top, unsigned char code, uint8_t flip) {
    const uint8_t* glyph = system_font().glyphs[code];
    for (int r = 0; r < 16; ++r)
        if ((bits_at(fb, x, top + r) ^ flip) != glyph[r]) return false;
    return true;
}

bool cells_are(const Framebuffer& fb, int x, int top, std::string_view text, uint8_t flip) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!cell_is(fb, x + 8 * static_cast<int>(i), top, static_cast<unsigned char>(text[i]),
                     flip))
            return false;
    return true;
}

}  // namespace

int read_cell(const Framebuffer& fb, int x, int top, bool inverse) {
    if (!wholly_on(fb, x, top)) return -1;
    Cell c;
    for (int r = 0; r < 16; ++r)
        c[r] = static_cast<uint8_t>(bits_at(fb, x, top + r) ^ (inverse ? 0xFF : 0x00));
    const auto& codes = glyph_codes();
    auto it = codes.find(c);
    return it == codes.end() ? -1 : it->second;
}

bool find_text(const Framebuffer& fb, std::string_view text, int& x, int& top, bool inverse) {
    if (text.empty() || text.size() > static_cast<std::size_t>(fb.width() / 8)) return false;
    const int n = static_cast<int>(text.size());
    const uint8_t flip = inverse ? 0xFF : 0x00;
    // One glyph row, the one with the most ink, is looked for first at each
    // place: most places fail on it, and the whole text is compared only
    // where it matched.
    const SystemFont& f = system_font();
    int anchor_cell = 0, anchor_row = 0, most = -1;
    for (int i = 0; i < n; ++i) {
        for (int r = 0; r < 16; ++r) {
            int ink = __builtin_popcount(f.glyphs[static_cast<unsigned char>(text[i])][r]);
            if (ink > most) {
                most = ink;
                anchor_cell = i;
                anchor_row = r;
            }
        }
    }
    const uint8_t want = static_cast<uint8_t>(
        f.glyphs[static_cast<unsigned char>(text[anchor_cell])][anchor_row] ^ flip);
    for (int t = 0; t + 16 <= fb.height(); ++t) {
        for (int left = 0; left + 8 * n <= fb.width(); ++left) {
            if (bits_at(fb, left + 8 * anchor_cell, t + anchor_row) != want) continue;
            if (!cells_are(fb, left, t, text, flip)) continue;
            x = left;
            top = t;
            return true;
        }
    }
    return false;
}

}  // namespace host
