// Inside the host's AES: what its parts share and the accessory never sees.
//
// The screen manager (windows.cpp, events.cpp, menus.cpp) owns the window
// list, the menu bar, the message queue and the consumed input state. The
// object and form parts (objects.cpp, forms.cpp, alert.cpp, fsel.cpp) draw
// with the AES's own VDI workstation and run their modal loops on
// next_input. Resources (resource.cpp) only need the cell size.
//
//   GRect           x, y, w, h in pixels
//   vdi             the AES's own (physical) workstation handle
//   screen_rect     the whole screen
//   desk_rect       the desktop below the menu bar
//   char_w/char_h   the system font's cell (8 x 16)
//   box_w/box_h     graf_handle's box: a character cell plus border
//   mouse           the pointer and buttons as consumed so far
//   next_input      wait (pumping the display) for the next input event and
//                   consume it; false on time-out. After a quit it returns
//                   Kind::Quit events, so a modal loop ends (as cancelled)
//                   and the accessory reaches its next event wait
//   redraw_area     what lay under r is drawn again: the desktop (and menu
//                   bar) at once, and a WM_REDRAW to each window for its part
//   push_overlay / pop_overlay   a modal thing on screen (drop-down, dialog,
//                   alert, selector) that rectangle lists must leave out
//   post_message    queue an 8-word message for the accessory
//   pointer_shape / set_pointer_shape   the shape a modal restores
//   ScriptTarget    a clickable thing a script may choose by its text
//   set_script_targets   what the modal on top offers ("button OK")
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gem/aes.h"
#include "host/display/display.h"

namespace host::aes {

struct GRect {
    int16_t x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

GRect intersect(const GRect& a, const GRect& b);  // w or h <= 0 when they do not meet

int16_t vdi();
GRect screen_rect();
GRect desk_rect();
int16_t char_w();
int16_t char_h();
int16_t box_w();
int16_t box_h();

struct MouseState {
    int16_t x = 0, y = 0;
    uint16_t buttons = 0;
    uint16_t kstate = 0;
};
const MouseState& mouse();

bool next_input(host::InputEvent& event, int timeout_ms);

void redraw_area(const GRect& r);
void push_overlay(const GRect& r);
void pop_overlay();
void post_message(const int16_t message[8]);

int16_t pointer_shape();
void set_pointer_shape(int16_t shape);

struct ScriptTarget {
    std::string text;  // as shown, trimmed of blanks
    GRect rect;        // where a click chooses it
};
// The modal on top replaces the targets; an empty list when it closes.
void set_script_targets(std::vector<ScriptTarget> targets);

}  // namespace host::aes
