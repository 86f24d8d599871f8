/*
 * Finds and reads text by comparing 8 x 16 pixel blocks of the framebuffer with the system font's
 * glyphs, bit for bit. Pixels are fetched through bits_at, which packs eight of them from any x
 * into one byte, the form a glyph row has. Reading looks the block up in a glyph-to-code map,
 * while searching compares it directly with the glyphs of the wanted codes.
 */
#include "tests/support/screen_text.h"

#include <array>
#include <map>

#include "host/vdi/framebuffer.h"
#include "host/vdi/vdi_host.h"

namespace vexa_test {
namespace {

using Cell = std::array<uint8_t, 16>;

// Glyph -> code, filled so that the preferred code of a shared glyph wins.
const std::map<Cell, int>& glyph_codes() {
    static const std::map<Cell, int> codes = [] {
        std::map<Cell, int> m;
        const host::SystemFont& f = host::system_font();
        auto add = [&](int first, int last) {
            for (int c = first; c <= last; ++c) {
                Cell g;
                for (int r = 0; r < 16; ++r) g[r] = f.glyphs[c][r];
                m.emplace(g, c);  // keeps an earlier, preferred code
            }
        };
        // 0x20 goes in before 0xFF, so a blank cell reads as a space, which the trimming in
        // read_text relies on.
        add(0x20, 0x7E);
        add(0x80, 0xFF);
        add(0x00, 0x1F);
        add(0x7F, 0x7F);
        return m;
    }();
    return codes;
}

uint8_t bits_at(const host::Framebuffer& fb, int x, int y) {
    const uint8_t* line = fb.line(y);
    const int i = x >> 3;
    const int s = x & 7;
    if (s == 0) return line[i];
    unsigned hi = line[i];
    // When byte i is the last of its row, zeros are shifted in, so the next row is never read.
    unsigned lo = i + 1 < fb.stride() ? line[i + 1] : 0;
    // For x = 13, i is 1 and s is 5: the low three bits of byte 1 move to the top and the high
    // five bits of byte 2 fill in below them. The cast drops what hi pushed past eight bits.
    return static_cast<uint8_t>((hi << s) | (lo >> (8 - s)));
}

}  // namespace

int read_cell(int x, int top, Video video) {
    const host::Framebuffer& fb = host::screen();
    if (x < 0 || top < 0 || x + 8 > fb.width() || top + 16 > fb.height()) return -1;
    Cell c;
    for (int r = 0; r < 16; ++r) {
        uint8_t b = bits_at(fb, x, top + r);
        c[r] = video == Video::Inverse ? static_cast<uint8_t>(~b) : b;
    }
    const auto& codes = glyph_codes();
    auto it = codes.find(c);
    return it == codes.end() ? -1 : it->second;
}

std::string read_text(int x, int baseline_y, int max_chars, Video video) {
    std::string out;
    const int top = baseline_y - (host::system_font().ascent - 1);
    for (int i = 0; i < max_chars; ++i) {
        int code = read_cell(x + 8 * i, top, video);
        if (code < 0) break;
        out += static_cast<char>(code);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool find_text(std::string_view text, int& x, int& baseline_y, Video video) {
    if (text.empty()) return false;
    const host::Framebuffer& fb = host::screen();
    const host::SystemFont& f = host::system_font();
    const int n = static_cast<int>(text.size());
    const uint8_t flip = video == Video::Inverse ? 0xFF : 0x00;
    // Compares with the glyph of the given code, so a 0xFF in the text also matches a blank drawn
    // as 0x20.
    auto cell_is = [&](int left, int top, unsigned char code) {
        for (int r = 0; r < 16; ++r)
            if ((bits_at(fb, left, top + r) ^ flip) != f.glyphs[code][r]) return false;
        return true;
    };
    for (int top = 0; top + 16 <= fb.height(); ++top) {
        // A text wider than the screen never enters this loop; x and baseline_y then stay as the
        // caller left them.
        for (int left = 0; left + 8 * n <= fb.width(); ++left) {
            bool all = true;
            for (int i = 0; i < n && all; ++i)
                all = cell_is(left + 8 * i, top, static_cast<unsigned char>(text[i]));
            if (all) {
                x = left;
                baseline_y = top + f.ascent - 1;
                return true;
            }
        }
    }
    return false;
}

}  // namespace vexa_test
