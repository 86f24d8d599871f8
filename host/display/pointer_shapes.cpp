/*
 * Holds eight fixed 16 x 16 pictures of the mouse pointer and picks one by number. Each picture
 * pairs an array of row strings with the pixel in it that points, and pointer_picture maps a shape
 * number to one of these pairs. It is all constant data with static lifetime, so the references
 * handed out stay valid while the program runs and there is nothing to set up or free.
 */
#include "host/display/pointer_shapes.h"

namespace host {
namespace {

// Pictures, one row of pixels per line.
// clang-format off
const char* const arrow_rows[16] = {
    "o               ",
    "oo              ",
    "oXo             ",
    "oXXo            ",
    "oXXXo           ",
    "oXXXXo          ",
    "oXXXXXo         ",
    "oXXXXXXo        ",
    "oXXXXXXXo       ",
    "oXXXXXooo       ",
    "oXXoXXo         ",
    "oXo oXXo        ",
    "oo  oXXo        ",
    "o    oXXo       ",
    "     oXXo       ",
    "      oo        ",
};

// The array size only stops a seventeenth row: with fewer than 16 strings the rest would become
// null pointers, and the length of a row is not checked at all.
const char* const text_cursor_rows[16] = {
    "ooo ooo         ",
    "oXXoXXo         ",
    " ooXoo          ",
    "  oXo           ",
    "  oXo           ",
    "  oXo           ",
    "  oXo           ",
    "  oXo           ",
    "  oXo           ",
    "  oXo           ",
    "  oXo           ",
    "  oXo           ",
    "  oXo           ",
    " ooXoo          ",
    "oXXoXXo         ",
    "ooo ooo         ",
};

const char* const hourglass_rows[16] = {
    " oooooooooooooo ",
    " oXXXXXXXXXXXXo ",
    " oooooooooooooo ",
    "  oXooooooooXo  ",
    "  oXoXXXXXXoXo  ",
    "  ooXoXXXXoXoo  ",
    "   ooXoXXoXoo   ",
    "    ooXXXXoo    ",
    "    ooXooXoo    ",
    "   ooXooooXoo   ",
    "  ooXooXXooXoo  ",
    "  oXooXXXXooXo  ",
    "  oXoXXXXXXoXo  ",
    " oooooooooooooo ",
    " oXXXXXXXXXXXXo ",
    " oooooooooooooo ",
};

const char* const pointing_hand_rows[16] = {
    "     oo         ",
    "    oXXo        ",
    "    oXXo        ",
    "    oXXo        ",
    "    oXXooo      ",
    "    oXXoXXooo   ",
    "  ooXXXoXXoXXoo ",
    " oXXoXXXXXXXXXXo",
    " oXXXXXXXXXXXXXo",
    "  oXXXXXXXXXXXXo",
    "  oXXXXXXXXXXXo ",
    "   oXXXXXXXXXXo ",
    "   oXXXXXXXXXo  ",
    "    oXXXXXXXXo  ",
    "    oXXXXXXXXo  ",
    "    oooooooooo  ",
};

const char* const flat_hand_rows[16] = {
    "      oo        ",
    "   oooXXooo     ",
    "  oXXoXXoXXo    ",
    "  oXXoXXoXXooo  ",
    "  oXXoXXoXXoXXo ",
    "  oXXoXXoXXoXXo ",
    "  oXXXXXXXXXXXo ",
    "oooXXXXXXXXXXXo ",
    "oXXoXXXXXXXXXXo ",
    "oXXXXXXXXXXXXXo ",
    " oXXXXXXXXXXXXo ",
    "  oXXXXXXXXXXo  ",
    "   oXXXXXXXXXo  ",
    "    oXXXXXXXo   ",
    "    oXXXXXXXo   ",
    "    ooooooooo   ",
};

// The cross fills rows and columns 0 to 14, an odd number, so that it has a true middle at 7; the
// last row and column stay transparent.
const char* const thin_cross_rows[16] = {
    "      oXo       ",
    "      oXo       ",
    "      oXo       ",
    "      oXo       ",
    "      oXo       ",
    "      oXo       ",
    "oooooooXooooooo ",
    "XXXXXXXXXXXXXXX ",
    "oooooooXooooooo ",
    "      oXo       ",
    "      oXo       ",
    "      oXo       ",
    "      oXo       ",
    "      oXo       ",
    "      oXo       ",
    "                ",
};

const char* const thick_cross_rows[16] = {
    "     ooooo      ",
    "     oXXXo      ",
    "     oXXXo      ",
    "     oXXXo      ",
    "     oXXXo      ",
    "ooooooXXXoooooo ",
    "oXXXXXXXXXXXXXo ",
    "oXXXXXXXXXXXXXo ",
    "oXXXXXXXXXXXXXo ",
    "ooooooXXXoooooo ",
    "     oXXXo      ",
    "     oXXXo      ",
    "     oXXXo      ",
    "     oXXXo      ",
    "     ooooo      ",
    "                ",
};

// The picture of thick_cross with black and white swapped, so the pixel that points is a white one
// here.
const char* const outlined_cross_rows[16] = {
    "     XXXXX      ",
    "     XoooX      ",
    "     XoooX      ",
    "     XoooX      ",
    "     XoooX      ",
    "XXXXXXoooXXXXXX ",
    "XoooooooooooooX ",
    "XoooooooooooooX ",
    "XoooooooooooooX ",
    "XXXXXXoooXXXXXX ",
    "     XoooX      ",
    "     XoooX      ",
    "     XoooX      ",
    "     XoooX      ",
    "     XXXXX      ",
    "                ",
};
// clang-format on

const PointerPicture arrow = {0, 0, arrow_rows};
// The hot pixel counts from 0 at the top left, x first: column 3 of row 7 is in the middle of the
// black stem.
const PointerPicture text_cursor = {3, 7, text_cursor_rows};
const PointerPicture hourglass = {7, 7, hourglass_rows};
// Column 5 of row 1 is the first black pixel of the fingertip, one row below its white outline.
const PointerPicture pointing_hand = {5, 1, pointing_hand_rows};
const PointerPicture flat_hand = {8, 8, flat_hand_rows};
const PointerPicture thin_cross = {7, 7, thin_cross_rows};
const PointerPicture thick_cross = {7, 7, thick_cross_rows};
const PointerPicture outlined_cross = {7, 7, outlined_cross_rows};

}  // namespace

// Shape 0, negative numbers and those from 8 up all land on the arrow, so a caller gets a complete
// picture for whatever number it passes.
const PointerPicture& pointer_picture(int shape) {
    switch (shape) {
        case 1: return text_cursor;
        case 2: return hourglass;
        case 3: return pointing_hand;
        case 4: return flat_hand;
        case 5: return thin_cross;
        case 6: return thick_cross;
        case 7: return outlined_cross;
        default: return arrow;
    }
}

}  // namespace host
