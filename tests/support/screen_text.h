// Reading text back off the screen with the system font, for tests.
//
// A cell is 8 x 16 pixels at any x (byte boundary or not). It matches a
// character when its 16 pixel rows equal that character's glyph exactly, as
// v_gtext draws it in replace mode with colour 1 (or, read inverted, with
// every pixel flipped). Where several codes share one glyph (0x20 and 0xFF
// are both blank, for one) the printable ASCII code wins, then the upper
// half, then the control codes.
//
//   read_cell         the code drawn in one cell, or -1
//   read_text         the characters of a line of cells from a baseline
//   find_text         where a text lies on the screen
//
// The screen is read through host/vdi's own reading (host::read_cell,
// host::find_text), nothing of the AES.
#pragma once

#include <string>
#include <string_view>

namespace vexa_test {

enum class Video { Normal, Inverse };

// The code whose glyph fills the cell with top-left (x, top) exactly, or -1
// when none does or the cell is not wholly on the screen.
int read_cell(int x, int top, Video video = Video::Normal);

// Reads cells at x, x + 8, ... whose top row is baseline_y - 13 (v_gtext's
// default alignment), at most max_chars of them. Stops before the first cell
// that matches no glyph; trailing blanks (0x20) are trimmed.
std::string read_text(int x, int baseline_y, int max_chars, Video video = Video::Normal);

// Searches the screen, rows top to bottom and then x left to right, for the
// glyphs of text drawn in replace mode; on success gives the left x and the
// baseline y (cell top + 13) of the first match.
bool find_text(std::string_view text, int& x, int& baseline_y, Video video = Video::Normal);

}  // namespace vexa_test
