#include "view/ring.h"

#include "common/settings.h"

ScreenRing screen_ring = {};

namespace {

constexpr int16_t LAST_COL = RING_WIDTH - 1;  // 79: the column that always holds NUL
constexpr int16_t BACKSPACE = 8;
constexpr int16_t DELETE = 127;

int16_t next_slot(int16_t slot) { return static_cast<int16_t>((slot + 1) % RING_SLOTS); }

}  // namespace

void ring_clear() {
    for (char* line : screen_ring.lines) {
        for (int16_t c = 0; c < LAST_COL; ++c) line[c] = ' ';
        line[LAST_COL] = '\0';
    }
}

void ring_new_line() {
    ScreenRing& r = screen_ring;
    r.current = next_slot(r.current);
    r.end = next_slot(r.end);
    if (r.end == r.oldest) r.oldest = next_slot(r.oldest);  // full: drop the oldest line
}

void ring_put_char(int16_t ch) {
    if (ring_put_plain_char(ch)) return;
    ScreenRing& r = screen_ring;
    if (ch == link_options.newline_char) {
        r.cursor_col = 0;
        r.lines[r.end][0] = '\0';  // the slot about to become the current line
        ring_new_line();
        return;
    }
    if (ch == BACKSPACE || ch == DELETE) {
        if (r.cursor_col == 0) return;  // never back onto the previous line
        int16_t c = r.cursor_col;
        // Ending the line in a space makes a replace-mode redraw wipe the
        // erased character off the screen.
        r.lines[r.current][c] = '\0';
        r.lines[r.current][c - 1] = ' ';
        r.cursor_col = static_cast<int16_t>(c - 1);
        return;
    }
    if (!ring_shown(ch)) return;
    if (r.cursor_col == LAST_COL) {  // the line is full: wrap
        ring_new_line();
        r.cursor_col = 0;
    }
    r.lines[r.current][r.cursor_col] = static_cast<char>(ch & 0xFF);
    r.lines[r.current][r.cursor_col + 1] = '\0';
    r.cursor_col = static_cast<int16_t>(r.cursor_col + 1);
}

void ring_put_string(const char* s) {
    for (; *s != '\0'; ++s) ring_put_char(static_cast<unsigned char>(*s));
}

int16_t ring_span(int16_t from, int16_t to, int16_t size, int16_t equal_is_zero) {
    if (from < to) return static_cast<int16_t>(to - from);
    if (from == to) return equal_is_zero != 0 ? int16_t{0} : size;
    return static_cast<int16_t>(size - from + to);
}

int16_t ring_back(int16_t index, int16_t size, int16_t count) {
    if (index >= count) return static_cast<int16_t>(index - count);
    return static_cast<int16_t>(index + size - count);
}
