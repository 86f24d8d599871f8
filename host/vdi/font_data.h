// The system font's glyph table, generated at build time from the installed
// BDF conversion of the font (see tools/bdf2cpp.cpp). host::system_font()
// hands it out; nothing else should include this.
#pragma once

#include <cstdint>

namespace host::font_data {

extern const int cell_w;
extern const int cell_h;
extern const int ascent;               // rows from the cell top through the baseline row
extern const uint8_t glyphs[256][16];  // glyphs[code][row], bit 7 leftmost

}  // namespace host::font_data
