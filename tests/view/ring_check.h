// Checks on the line ring shared by the ring tests and the ring fuzz target.
//
//   ring_start            the state the talk loop sets up: cleared, one line
//   ring_fault            the first broken invariant of the ring, or empty
//   RingModel             the ring's text kept the plain way, as strings, to
//                         compare the ring against after every byte
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "view/ring.h"

namespace vexa_test {

inline void ring_start(int16_t cursor_col = 0) {
    ring_clear();
    screen_ring.oldest = 0;
    screen_ring.current = 0;
    screen_ring.end = 1;
    screen_ring.cursor_col = cursor_col;
}

inline std::string ring_fault(const ScreenRing& r) {
    for (int s = 0; s < RING_SLOTS; ++s) {
        if (r.lines[s][RING_WIDTH - 1] != '\0') return "byte 79 of slot " + std::to_string(s);
    }
    auto in_range = [](int16_t v) { return v >= 0 && v < RING_SLOTS; };
    if (!in_range(r.oldest) || !in_range(r.current) || !in_range(r.end)) return "index range";
    if (r.end != (r.current + 1) % RING_SLOTS) return "end is not current + 1";
    if (r.oldest == r.end) return "oldest equals end";
    int16_t in_use = ring_span(r.oldest, r.end, RING_SLOTS, 0);
    if (in_use < 1 || in_use > 79) return "lines in use " + std::to_string(in_use);
    if (r.cursor_col < 0 || r.cursor_col > 79) return "cursor_col " + std::to_string(r.cursor_col);
    for (int16_t s = r.oldest; s != r.end; s = static_cast<int16_t>((s + 1) % RING_SLOTS)) {
        if (std::memchr(r.lines[s], '\0', RING_WIDTH) == nullptr) {
            return "line in slot " + std::to_string(s) + " has no NUL";
        }
    }
    // Every column before the cursor holds a character of the current line.
    if (std::strlen(r.lines[r.current]) < static_cast<std::size_t>(r.cursor_col)) {
        return "NUL before the cursor";
    }
    return {};
}

// The ring's text as a list of at most 79 strings, the last the current line.
struct RingModel {
    std::deque<std::string> lines{std::string(79, ' ')};
    int cursor = 0;
    int newline_char = 13;

    void new_line() {
        lines.emplace_back();
        if (lines.size() > 79) lines.pop_front();
    }

    void put(int ch) {
        std::string& line = lines.back();
        if (ch == newline_char) {
            cursor = 0;
            new_line();
        } else if (ch == 8 || ch == 127) {
            if (cursor == 0) return;
            line = line.substr(0, static_cast<std::size_t>(cursor - 1)) + ' ';
            --cursor;
        } else if ((ch & 0x7F) >= 32 && (ch & 0x7F) <= 122) {
            if (cursor == 79) {
                new_line();
                cursor = 0;
            }
            std::string& to = lines.back();
            to = to.substr(0, static_cast<std::size_t>(cursor)) + static_cast<char>(ch & 0xFF);
            ++cursor;
        }
    }

    // The first line of the ring that differs from the model, or empty.
    std::string mismatch(const ScreenRing& r) const {
        int16_t in_use = ring_span(r.oldest, r.end, RING_SLOTS, 0);
        if (static_cast<std::size_t>(in_use) != lines.size()) {
            return "lines in use " + std::to_string(in_use) + ", expected " +
                   std::to_string(lines.size());
        }
        if (r.cursor_col != cursor) return "cursor_col " + std::to_string(r.cursor_col);
        int16_t s = r.oldest;
        for (const std::string& want : lines) {
            std::string got(r.lines[s]);
            if (got != want) return "slot " + std::to_string(s) + " holds \"" + got + "\"";
            s = static_cast<int16_t>((s + 1) % RING_SLOTS);
        }
        return {};
    }
};

}  // namespace vexa_test
