#include "view/ring.h"

#include <array>

#include "common/settings.h"

ScreenRing screen_ring = {};

namespace {

constexpr int16_t LAST_COL = RING_WIDTH - 1;  // 79: the column that always holds NUL
constexpr int16_t BACKSPACE = 8;
constexpr int16_t DELETE = 127;
// Only codes whose low seven bits lie in space..'z' are shown; everything
// else, braces and tilde included, is treated like a control character.
constexpr int16_t SHOWN_FIRST = 32;  // space
constexpr int16_t SHOWN_LAST = 122;  // 'z'

RingChanges changes = {
    .lines_begun = 0, .dropped = 0, .lo = 0, .hi = -1, .erased = 0, .cleared = 0};

// The remainder of (slot + 1) / 80 for a slot the ring keeps, 0..79, without
// the division.
int16_t next_slot(int16_t slot) {
    return slot == RING_SLOTS - 1 ? int16_t{0} : static_cast<int16_t>(slot + 1);
}

// Which byte values are shown, looked up: on every received byte a load
// costs less than the range test.
constexpr auto kShown = [] {
    std::array<bool, 256> shown{};
    for (int c = 0; c < 256; ++c) shown[c] = (c & 0x7F) >= SHOWN_FIRST && (c & 0x7F) <= SHOWN_LAST;
    return shown;
}();

bool shown(int16_t ch) { return kShown[static_cast<uint8_t>(ch)]; }

// Columns c and c + 1 were erased. On a line begun since the changes were
// last shown everything is new anyway.
void note_erased(int16_t c) {
    if (changes.lines_begun != 0) return;
    changes.lo = min16(changes.lo, c);
    changes.hi = max16(changes.hi, static_cast<int16_t>(c + 1));
    changes.erased = 1;
}

// At the cursor, which is below LAST_COL.
void store(ScreenRing& r, int16_t ch) {
    const auto col = static_cast<uint16_t>(r.cursor_col);
    char* line = r.lines[r.current];
    line[col] = static_cast<char>(ch & 0xFF);
    line[col + 1] = '\0';
    r.cursor_col = static_cast<int16_t>(col + 1);
}

}  // namespace

void ring_clear() {
    for (char* line : screen_ring.lines) {
        for (int16_t c = 0; c < LAST_COL; ++c) line[c] = ' ';
        line[LAST_COL] = '\0';
    }
    changes.cleared = 1;
}

void ring_restart() {
    ScreenRing& r = screen_ring;
    r.oldest = 0;
    r.current = 0;
    r.end = 1;
    changes.cleared = 1;  // the lines are other lines now
}

// The line that ends keeps its text up to the cursor: that much of it is
// noted before the cursor leaves it.
void ring_new_line() {
    ScreenRing& r = screen_ring;
    if (changes.lines_begun == 0)
        changes.hi = max16(changes.hi, static_cast<int16_t>(r.cursor_col - 1));
    if (changes.lines_begun < RING_SLOTS) ++changes.lines_begun;
    r.current = next_slot(r.current);
    r.end = next_slot(r.end);
    if (r.end == r.oldest) {  // full: drop the oldest line
        r.oldest = next_slot(r.oldest);
        changes.dropped = 1;
    }
}

namespace {

// Everything but the common case of ring_put_char, out of line.
[[gnu::noinline]] void put_other(int16_t ch) {
    ScreenRing& r = screen_ring;
    if (ch == link_options.newline_char) {
        r.lines[r.end][0] = '\0';  // the slot about to become the current line
        ring_new_line();
        r.cursor_col = 0;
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
        note_erased(static_cast<int16_t>(c - 1));
        return;
    }
    if (!shown(ch)) return;
    ring_new_line();  // the line is full: wrap
    r.cursor_col = 0;
    store(r, ch);
}

}  // namespace

// The common case, a shown character with room on its line, is a few
// instructions wherever the build inlines it. newline_char is a control
// character (13 or 10, as the options dialog sets it), so a shown character
// is never it.
void ring_put_char(int16_t ch) {
    ScreenRing& r = screen_ring;
    if (shown(ch) && r.cursor_col < LAST_COL) [[likely]] {
        store(r, ch);
        return;
    }
    put_other(ch);
}

void ring_put_string(const char* s) {
    for (; *s != '\0'; ++s) ring_put_char(static_cast<unsigned char>(*s));
}

const RingChanges& ring_changes() { return changes; }

void ring_changes_shown() {
    changes = {.lines_begun = 0,
               .dropped = 0,
               .lo = screen_ring.cursor_col,
               .hi = -1,
               .erased = 0,
               .cleared = 0};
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
