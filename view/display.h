// The display step: bringing the window up to date with what changed in
// the ring since the last step, as the ring itself notes it (view/ring.h).
//
//   display_reset        a run starts: the window shows the ring as it stands
//   display_view_moved   the view moved without being drawn: draw it all at
//                        the next display step
//   display_view_offset  line_offset for the view as the window shows it,
//                        before a message moves it; a view whose first line
//                        is gone starts at the oldest kept line instead
//   display_step         draw what changed (text_changed: the ring's text
//                        changed; transmitting: the current row is drawn
//                        anew), scroll or jump to the current line
#pragma once

#include <cstdint>

void display_reset();
void display_view_moved();
void display_view_offset();
void display_step(int16_t text_changed, int16_t transmitting);
