// A screen rectangle: x, y, w, h in signed 16-bit pixels, in the order of
// wind_get and of a WM_REDRAW message. Its operations are in view/view.h.
#pragma once

#include <cstdint>

struct Rect {
    int16_t x;
    int16_t y;
    int16_t w;
    int16_t h;
};
