// The line ring: the text the window shows.
//
// 80 slots of 80 bytes; the lines in use run from slot `oldest` up to but
// not including slot `end`, which is always `current` + 1 modulo 80, so at
// most 79 lines are kept, each at most 79 characters ended by NUL. Byte 79
// of every slot stays NUL. Arithmetic is signed 16-bit, wrapping with the
// remainder of a signed division by 80.
//
//   ring_clear       every slot 79 spaces and a NUL; indices untouched
//   ring_put_char    store a character, end a line at newline_char, erase
//                    on 8 or 127, or drop it
//   ring_put_plain_char  ring_put_char's common case inline: a shown
//                    character that is not newline_char, with room on the
//                    line; 1 when stored, 0 (nothing done) otherwise
//   ring_plain_code  whether ring_put_char would only store a code as the
//                    port gives it (256 or more: a line error, no character)
//   ring_plain_prefix  how many of 16 codes, from the first, are so: the
//                    drain's test, in vectors
//   ring_put_string  ring_put_char of each byte up to the NUL
//   ring_new_line    advance by one line, dropping the oldest when full
//   ring_span        forward distance between two ring indices
//   ring_back        the index count steps before another
//   min16 / max16    smaller and larger of two values
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/settings.h"

constexpr int16_t RING_SLOTS = 80;
constexpr int16_t RING_WIDTH = 80;

struct ScreenRing {
    //  field                         start  meaning
    char lines[RING_SLOTS][RING_WIDTH];  // 0  slot s: one line ended by NUL
    int16_t oldest;                      // 0  slot of the oldest line kept
    int16_t current;                     // 0  slot of the line being written
    int16_t end;                         // 0  slot after the current line
    int16_t cursor_col;                  // 0  column where the next character goes
};

extern ScreenRing screen_ring;

void ring_clear();
void ring_put_char(int16_t ch);

// Only codes whose low seven bits lie in space..'z' are shown; everything
// else, braces and tilde included, is treated like a control character.
constexpr int16_t RING_SHOWN_FIRST = 32;  // space
constexpr int16_t RING_SHOWN_LAST = 122;  // 'z'
inline bool ring_shown(int16_t ch) {
    const int16_t low7 = static_cast<int16_t>(ch & 0x7F);
    return low7 >= RING_SHOWN_FIRST && low7 <= RING_SHOWN_LAST;
}

// A character ring_put_char only stores: shown, and not the newline character.
inline bool ring_plain(int16_t ch, int16_t newline_char) {
    return ch != newline_char && ring_shown(ch);
}

// ring_plain for a code as the port gives it: one of 256 or more (a line
// error) is no character.
inline bool ring_plain_code(uint16_t code, int16_t newline_char) {
    return code < 256 && ring_plain(static_cast<int16_t>(code), newline_char);
}

// How many of RING_PLAIN_BLOCK codes, from the first, are ring_plain_code:
// in the compiler's vectors of eight, a few instructions for them all.
constexpr int RING_PLAIN_BLOCK = 16;
inline int ring_plain_prefix(const uint16_t* codes, int16_t newline_char) {
    using Lanes = int16_t __attribute__((vector_size(8 * sizeof(int16_t))));
    constexpr int lanes = sizeof(Lanes) / sizeof(int16_t);
    constexpr int lane_bits = 8 * sizeof(int16_t);
    int plain = 0;
    for (int at = 0; at < RING_PLAIN_BLOCK; at += lanes) {
        Lanes c;
        std::memcpy(&c, codes + at, sizeof c);
        const Lanes low7 = c & 0x7F;
        const Lanes other = ((c & ~0xFF) != 0) | (c == newline_char) | (low7 < RING_SHOWN_FIRST) |
                            (low7 > RING_SHOWN_LAST);
        uint64_t words[sizeof other / sizeof(uint64_t)];
        std::memcpy(words, &other, sizeof other);
        for (uint64_t w : words) {
            if (w == 0) {
                plain += sizeof w / sizeof(int16_t);
                continue;
            }
            // The first lane lies in the word's lowest bits on a little-endian
            // machine, in its highest on a big-endian one.
            const int zero_bits = std::endian::native == std::endian::little ? std::countr_zero(w)
                                                                             : std::countl_zero(w);
            return plain + zero_bits / lane_bits;
        }
    }
    return plain;
}

// Every received byte comes this way first: no call for the usual one.
inline int16_t ring_put_plain_char(int16_t ch) {
    ScreenRing& r = screen_ring;
    const int16_t col = r.cursor_col;
    if (!ring_plain(ch, link_options.newline_char) || col >= RING_WIDTH - 1) return 0;
    char* line = r.lines[r.current];
    line[col] = static_cast<char>(ch & 0xFF);
    line[col + 1] = '\0';
    r.cursor_col = static_cast<int16_t>(col + 1);
    return 1;
}

void ring_put_string(const char* s);
void ring_new_line();
int16_t ring_span(int16_t from, int16_t to, int16_t size, int16_t equal_is_zero);
int16_t ring_back(int16_t index, int16_t size, int16_t count);
inline int16_t min16(int16_t a, int16_t b) { return a < b ? a : b; }
inline int16_t max16(int16_t a, int16_t b) { return a > b ? a : b; }
