/*
 * Turns type numbers and values into text, and reads or sets single pixels in bitmaps made of
 * 16-bit words, low byte first, with the leftmost pixel in bit 15.
 */
#include "rsc/rsc_names.h"

#include <cstdio>

namespace rsctool::detail {

const char* type_name(uint16_t type) {
    for (const Name& n : kTypes)
        if (n.value == (type & 0xFF)) return n.name;
    return nullptr;
}

std::string hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

bool pixel(const std::vector<uint8_t>& bytes, int wb, int col, int row) {
    std::size_t word = static_cast<std::size_t>(row) * wb + (col / 16) * 2;
    uint16_t w = static_cast<uint16_t>(bytes[word] | (bytes[word + 1] << 8));
    return (w >> (15 - col % 16)) & 1;
}

// Column 17 of row 2 with wb 4 is word offset 10, bit 14: byte 11, mask 0x40.
void set_pixel(std::vector<uint8_t>& bytes, int wb, int col, int row) {
    std::size_t word = static_cast<std::size_t>(row) * wb + (col / 16) * 2;
    int bit = 15 - col % 16;
    bytes[word + (bit >= 8 ? 1 : 0)] |= static_cast<uint8_t>(1u << (bit % 8));
}

}  // namespace rsctool::detail
