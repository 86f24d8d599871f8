#include "host/quote.h"

#include <cstdio>

namespace host {

std::string quoted(std::string_view text, char quote, std::size_t max) {
    std::string out;
    if (quote) out += quote;
    std::size_t shown = 0;
    for (unsigned char c : text) {
        if (shown == max) {
            out += "...";
            break;
        }
        ++shown;
        if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (quote) out += quote;
    return out;
}

std::string shown_path(std::string_view path) { return quoted(path, 0, kShownPathMax); }

}  // namespace host
