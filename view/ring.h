// The line ring: the text the window shows.
//
// 80 slots of 80 bytes; the lines in use run from slot `oldest` up to but
// not including slot `end`, which is always `current` + 1 modulo 80, so at
// most 79 lines are kept, each at most 79 characters ended by NUL. Byte 79
// of every slot stays NUL. Arithmetic is signed 16-bit, wrapping with the
// remainder of a signed division by 80.
//
//   ring_clear       every slot 79 spaces and a NUL; indices untouched
//   ring_restart     the text is one line, slot 0: oldest 0, current 0, end 1
//   ring_put_char    store a character, end a line at newline_char, erase
//                    on 8 or 127, or drop it
//   ring_put_string  ring_put_char of each byte up to the NUL
//   ring_new_line    advance by one line, dropping the oldest when full
//   ring_changes     what changed since ring_changes_shown (see RingChanges)
//   ring_changes_shown  the window shows the text as it stands: start anew
//   ring_span        forward distance between two ring indices
//   ring_back        the index count steps before another
//   min16 / max16    smaller and larger of two values
#pragma once

#include <cstdint>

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

// What changed in the ring since ring_changes_shown, noted by the ring's
// own writers, so the display step can draw just that. Lines only change
// while they are current: the changes are the line that was current then
// (its columns lo..hi, as far as the cursor has come since) and every line
// begun after it, whole.
struct RingChanges {
    //  field              meaning
    int16_t lines_begun;  // lines begun since (at most RING_SLOTS: all of them)
    int16_t dropped;      // 1 once the oldest line was dropped to make room
    int16_t lo;           // the lowest column changed on the line current then
    int16_t hi;           // the highest column changed on it by an erase or
                          // before it ended (its text up to the cursor counts
                          // while it is still current); -1 none
    int16_t erased;       // 1 when text was taken away there: its row is cleared
                          // before it is drawn again
    int16_t cleared;      // 1 after ring_clear or ring_restart: every slot changed
};

void ring_clear();
void ring_restart();
void ring_put_char(int16_t ch);
const RingChanges& ring_changes();
void ring_changes_shown();
void ring_put_string(const char* s);
void ring_new_line();
int16_t ring_span(int16_t from, int16_t to, int16_t size, int16_t equal_is_zero);
int16_t ring_back(int16_t index, int16_t size, int16_t count);
inline int16_t min16(int16_t a, int16_t b) { return a < b ? a : b; }
inline int16_t max16(int16_t a, int16_t b) { return a > b ? a : b; }
