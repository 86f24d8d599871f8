// The display step: following what changed in the ring, and bringing the
// window up to date with it. The talk loop makes every ring change through
// here and calls display_step once per round.
//
//   display_reset        a run starts: lines numbered from 0, nothing changed
//   display_put_char / display_put_string
//                        ring_put_char / ring_put_string, noting what changed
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

void display_reset();
void display_put_char(int16_t ch);
void display_put_string(const char* s);
void display_follow_line_change(int16_t before_line);
void display_renumber_first_line();
int16_t display_lines_dropped();
void display_view_moved();
void display_step(int16_t text_changed, int16_t transmitting);
