// What the host's VDI offers the rest of the host (not the accessory).
//
//   vdi_open_physical  the physical screen workstation (handle 1), opened
//                      once; the AES draws with it and graf_handle returns it
//   system_font        the 8 x 16 code page 437 font: glyph rows of each
//                      character (bit 7 leftmost), and its ascent (rows from
//                      the top of the cell through the baseline row)
//   vdi_text_top       the cell top for a v_gtext baseline y on a workstation
//   read_cell / find_text   text read back off a framebuffer: an
//                      8 x 16 cell at any pixel matches a character when its
//                      pixels are the glyph exactly (inverse: every pixel
//                      flipped, as a chosen menu item or button shows)
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

class Framebuffer;

int16_t vdi_open_physical();

struct SystemFont {
    int cell_w;                   // 8
    int cell_h;                   // 16
    int ascent;                   // baseline to top, inclusive: work_out word 48
    const uint8_t (*glyphs)[16];  // glyphs[code][row]
};
const SystemFont& system_font();

// The top row of the character cells that v_gtext at baseline (or alignment
// point) y draws on handle, under its vertical alignment.
int vdi_text_top(int16_t handle, int y);

// The code whose glyph fills the cell with its top left at (x, top), or -1
// when none does or the cell is not wholly on fb. Where codes share a
// glyph (0x20 and 0xFF are both blank) printable ASCII wins, then the upper
// half, then the control codes.
int read_cell(const Framebuffer& fb, int x, int top, bool inverse = false);
// Where text (code page 437 bytes) first shows, rows top to bottom, then x left to right: the top
// left of its first cell. False for an empty text.
bool find_text(const Framebuffer& fb, std::string_view text, int& x, int& top,
               bool inverse = false);

}  // namespace host
