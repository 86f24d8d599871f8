// Inside the resource tools: what the parser, the printer, the binary
// writer and the reader share.
//
//   kTypes, kFlags, kStates, kJust   the source's names for numbers
//   type_name      the source's name of an object type, or nullptr
//   hex            a number as 0x and the given count of hex digits
//   pixel, set_pixel   one pixel of a standard-format bitmap
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gem/aes.h"

namespace rsctool::detail {

struct Name {
    const char* name;
    uint16_t value;
};

inline constexpr Name kTypes[] = {
    {"box", G_BOX},         {"text", G_TEXT},   {"boxtext", G_BOXTEXT},   {"image", G_IMAGE},
    {"userdef", G_USERDEF}, {"ibox", G_IBOX},   {"button", G_BUTTON},     {"boxchar", G_BOXCHAR},
    {"string", G_STRING},   {"ftext", G_FTEXT}, {"fboxtext", G_FBOXTEXT}, {"icon", G_ICON},
    {"title", G_TITLE},
};

// LASTOB is the builder's to set; INDIRECT cannot be carried by a file.
inline constexpr Name kFlags[] = {
    {"SELECTABLE", SELECTABLE}, {"DEFAULT", DEFAULT}, {"EXIT", EXIT},
    {"EDITABLE", EDITABLE},     {"RBUTTON", RBUTTON}, {"TOUCHEXIT", TOUCHEXIT},
    {"HIDETREE", HIDETREE},
};

inline constexpr Name kStates[] = {
    {"SELECTED", SELECTED}, {"CROSSED", CROSSED},   {"CHECKED", CHECKED},
    {"DISABLED", DISABLED}, {"OUTLINED", OUTLINED}, {"SHADOWED", SHADOWED},
};

inline constexpr Name kJust[] = {{"left", 0}, {"right", 1}, {"center", 2}};

const char* type_name(uint16_t type);
std::string hex(uint32_t v, int digits);
// Pixel (col, row) of a standard-format bitmap with wb bytes a row.
bool pixel(const std::vector<uint8_t>& bytes, int wb, int col, int row);
void set_pixel(std::vector<uint8_t>& bytes, int wb, int col, int row);

}  // namespace rsctool::detail
