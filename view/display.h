// The display step: following what changed in the ring, and bringing the
// window up to date with it. The talk loop makes every ring change through
// here and calls display_step once per round.
//
//   display_reset        a run starts: lines numbered from 0, nothing changed
//   display_put_char / display_put_string
//                        ring_put_char / ring_put_string, noting what changed
//   display_put_char_noting  display_put_char the general way, for what the
//                        inline run of characters does not take
//   display_follow_line_change   a new line may have started since the ring's
//                        current line was before_line (a change made outside
//                        the talk loop: the end of a transmission, the echo
//                        alert's stop answer)
//   display_renumber_first_line  first_line was set by someone else
//   display_lines_dropped  1 when the lines the view starts at are gone
//   display_view_moved   the view moved without being drawn: draw it all at
//                        the next display step
//   display_step         draw what changed (text_changed: the ring's text
//                        changed; transmitting: the current row is drawn
//                        anew), scroll or jump to the current line, then
//                        forget the changes
#pragma once

#include <cstdint>

#include "view/ring.h"

// What changed since the last display step (display.cpp follows it; the
// inline display_put_char below only extends a run of characters).
//
// Per ring slot: the columns changed (lo > hi: none), and whether text
// there was erased (the row must be cleared first). A run is a noted
// character followed by characters stored right after it on its line: its
// start is noted in its slot, its last column only once the run ends, which
// display.cpp makes sure of before anything reads or notes a change.
struct SlotChange {
    int16_t lo;
    int16_t hi;
    int16_t erased;
};

struct DisplayChanges {
    // Lines are numbered from the start of the run; the ring keeps the
    // newest 79, so a number tells whether a slot still holds the same line.
    int32_t current_serial;  // number of the current line
    int32_t first_serial;    // number of the line at first_line
    int32_t dirty_from;      // oldest line changed since the last display step, or -1
    int16_t redraw_all;      // the view moved without being drawn
    int16_t run_slot;        // the run's slot, or -1: no run
    int16_t run_col;         // the column where the next character extends it
    SlotChange change[RING_SLOTS];
};

extern DisplayChanges display_changes;

void display_put_char_noting(int16_t ch);

// The bulk of received text extends a run: stored where the run goes on,
// it needs no note of its own. Everything else goes the general way.
// Whether the cursor stands where the run goes on.
inline bool display_run_goes_on() {
    return screen_ring.current == display_changes.run_slot &&
           screen_ring.cursor_col == display_changes.run_col;
}
inline void display_put_char(int16_t ch) {
    if (display_run_goes_on() && ring_put_plain_char(ch)) {
        display_changes.run_col = screen_ring.cursor_col;
        return;
    }
    display_put_char_noting(ch);
}

// That run as a drain's inner loop extends it, its place kept in locals:
// display_run_room characters more fit in it; display_run_put_taken is n
// calls of display_put_char for n of them that are ring_plain (the caller
// has looked), storing the low byte of each; display_run_end writes the
// line's NUL and the positions, before anything else reads or changes the
// ring.
struct DisplayRun {
    char* line;
    int16_t col;   // where the next character goes
    int16_t stop;  // the column the run cannot reach: col when there is no run
    int16_t newline_char;
};
inline DisplayRun display_run_begin() {
    const int16_t col = screen_ring.cursor_col;
    return {screen_ring.lines[screen_ring.current], col,
            display_run_goes_on() ? static_cast<int16_t>(RING_WIDTH - 1) : col,
            link_options.newline_char};
}
inline int16_t display_run_room(const DisplayRun& run) {
    return static_cast<int16_t>(run.stop - run.col);
}
inline void display_run_put_taken(DisplayRun& run, const uint16_t* chars, int16_t n) {
    char* to = run.line + run.col;
    for (int16_t i = 0; i < n; ++i) to[i] = static_cast<char>(chars[i] & 0xFF);
    run.col = static_cast<int16_t>(run.col + n);
}
inline void display_run_end(const DisplayRun& run) {
    if (run.col == screen_ring.cursor_col) return;  // nothing stored
    run.line[run.col] = '\0';
    screen_ring.cursor_col = run.col;
    display_changes.run_col = run.col;
}

void display_reset();
void display_put_string(const char* s);
void display_follow_line_change(int16_t before_line);
void display_renumber_first_line();
int16_t display_lines_dropped();
void display_view_moved();
void display_step(int16_t text_changed, int16_t transmitting);
