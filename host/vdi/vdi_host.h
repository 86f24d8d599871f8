// What the host's VDI offers the rest of the host (not the accessory).
//
//   vdi_open_physical  the physical screen workstation (handle 1), opened
//                      once; the AES draws with it and graf_handle returns it
//   system_font        the 8 x 16 code page 437 font: glyph rows of each
//                      character (bit 7 leftmost), and its ascent (rows from
//                      the top of the cell through the baseline row)
//   vdi_text_top       the cell top for a v_gtext baseline y on a workstation
#pragma once

#include <cstdint>

namespace host {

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

}  // namespace host
