// Looking at the headless screen from a test: pixels, counts and text.
#pragma once

#include <cstdint>
#include <string>

#include "host/aes/internal.h"

namespace aes_forms_test {

int pixel(int x, int y);
// Black pixels in a rectangle.
int black_in(const host::aes::GRect& r);
// Whether every pixel of a rectangle has the colour.
bool all_of(const host::aes::GRect& r, int colour);
// Whether text appears as system-font glyphs (black on white, or white on
// black when inverted) with the top left of its first cell somewhere in r.
bool text_in(const host::aes::GRect& r, const std::string& text, bool inverted = false);
// The whole screen white, outside the VDI.
void clear_screen();
// A copy of a rectangle's pixels, row by row.
std::string grab(const host::aes::GRect& r);

}  // namespace aes_forms_test
