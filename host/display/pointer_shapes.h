// The mouse pointer's shapes, by GEM's numbers, as 16 x 16 pictures.
//
// Each row is 16 characters: 'X' a black pixel, 'o' a white one (the
// outline that keeps the pointer visible on black), ' ' transparent.
//
//   pointer_picture   the picture of a shape number (unknown numbers,
//                     a user-defined form included, show the arrow)
#pragma once

namespace host {

struct PointerPicture {
    int hot_x, hot_y;         // the pixel that points
    const char* const* rows;  // 16 rows of 16 characters
};

const PointerPicture& pointer_picture(int shape);

}  // namespace host
