// Inside the screen manager: what its own files (aes.cpp, events.cpp,
// windows.cpp, menus.cpp, graf.cpp, screen.cpp) share beyond internal.h.
//
//   settings          what aes_init took from the Config
//   kManagerId        the sender id of the screen manager's messages
//   quit_at_event_wait   the quit path of every event wait
//   keep_key          a key the accessory has not asked for yet, kept
//   subtract          a rectangle list less one rectangle
//   overlays          the modal things on screen, bottom first
//   visible_parts     pieces of an area not under given windows or overlays
//   Painter           the drawing primitives, on the AES's workstation
//   windows_*         the window list: reset, painting, clicks on parts,
//                     the repeat of a held arrow
//   menus_*           the menu bar: reset, drawing, clicks, script verbs
//   PointerAs         the pointer's shape while a modal runs
//   drag_outline      a modal outline drag (graf.cpp)
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/aes/internal.h"
#include "host/display/display.h"

namespace host::aes {

// ---------------------------------------------------------------- aes.cpp

struct Settings {
    bool headless = false;
    bool open_accessory = false;
};
const Settings& settings();
const std::vector<ScriptTarget>& script_targets();
// The id the screen manager sends its messages with (word 1).
constexpr int16_t kManagerId = 1;

// ---------------------------------------------------------------- events.cpp

void events_reset();
// The quit path: once the host is quitting, true while the ports hold input
// the accessory has not taken (with watch_input: its wait then ends with no
// event); otherwise calls app_shutdown (only the first time) and ends the
// process with the quit's status.
bool quit_at_event_wait(bool watch_input);
// Keys typed while the screen manager ran a modal or while the accessory
// waited for something else are kept for its next keyboard wait.
void keep_key(const host::InputEvent& key);
// Consumes an input event into the mouse state (no other effect).
void note_input(const host::InputEvent& event);
// Number of messages queued (for tests of the queue).
// Only the tests call it; it stays beside the state it reads, which only
// its owner touches, and the vexa link (--gc-sections) leaves it out.
std::size_t queued_messages();
// Whether a message of that type for that window waits in the queue.
bool message_queued(int16_t type, int16_t handle);

// ---------------------------------------------------------------- screen.cpp

GRect bounding(const GRect& a, const GRect& b);  // the smallest rectangle holding both
std::vector<GRect> subtract(const std::vector<GRect>& pieces, const GRect& hole);
const std::vector<GRect>& overlays();
void screen_reset();

// Drawing on the AES's workstation. Every primitive sets the attributes it
// needs; clip() limits all of them until the Painter ends, and one that lies
// wholly outside the clip is not drawn at all.
class Painter {
public:
    Painter();
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void clip(const GRect& r);
    void fill(const GRect& r, int colour);
    void pattern(const GRect& r, int style);
    void frame(const GRect& r);                       // 1-pixel black outline inside r
    void xor_frame(const GRect& r);                   // 1-pixel XOR outline inside r
    void text(int x, int top, const std::string& s);  // black on white, replace mode
    void glyph_centred(const GRect& r, unsigned char c);

private:
    bool outside(const GRect& r) const;
    bool clipped_ = false;
    GRect clip_;
};

void draw_desktop(const GRect& area);  // the desktop background only

// ---------------------------------------------------------------- windows.cpp

void windows_reset();
// BEG_MCTRL is held: the accessory takes every click, menus and window
// parts included.
bool mouse_control_taken();
// Outer rectangles of the open windows above window handle (all open
// windows for handle 0, none for the top one), bottom first.
std::vector<GRect> windows_above(int16_t handle);
// The visible pieces of area: clipped to clip, less the outer rectangles
// of the windows above handle (every open window for handle 0) and less the
// overlays.
std::vector<GRect> visible_parts(const GRect& area, const GRect& clip, int16_t handle);
// Paints what of every window lies in area: frames drawn, work areas
// cleared and a WM_REDRAW sent for them.
void windows_repaint(const GRect& area);
// A press that belongs to a window (its parts, or any part of a window not
// on top) is handled here, modally, and true returned; false for a press
// in a top window's work area or on the desktop.
bool windows_press(const host::InputEvent& press);
// The repeat of an arrow or page click held down: how long until it is due
// (-1: none, 0: now), and sending it (true when a WM_ARROWED went out).
int windows_repeat_ms(uint32_t now);
bool windows_repeat_fire(uint32_t now);

// ---------------------------------------------------------------- menus.cpp

void menus_reset();
GRect menu_bar_rect();
void draw_menu_bar(const GRect& area);
// A press in the menu bar: opens a menu and runs it; true when consumed.
bool menus_press(const host::InputEvent& press);
// The pointer come to rest on a title, no button held: its menu drops down
// and runs; true when it did.
bool menus_hover(const host::InputEvent& moved);
void register_menu_verbs();
// The script verbs themselves: "menu TITLE ITEM" and "button TEXT" queue
// the clicks a user would make, or fail with a message in error.
bool script_menu(const std::vector<std::string>& args, std::string& error);
bool script_button(const std::vector<std::string>& args, std::string& error);

// ---------------------------------------------------------------- graf.cpp

void pointer_reset();
// The pointer takes a shape for as long as a modal runs, then the one before.
class PointerAs {
public:
    explicit PointerAs(int16_t shape);
    ~PointerAs();
    PointerAs(const PointerAs&) = delete;
    PointerAs& operator=(const PointerAs&) = delete;

private:
    int16_t saved_;
};
// Drags an XOR outline from a press until the button is released: follow
// turns the pointer's offset from the press into the outline (and may
// constrain it). Returns false when the drag was cut short by a quit;
// outline is then the one it started from.
bool drag_outline(const host::InputEvent& press, GRect& outline,
                  const std::function<GRect(int dx, int dy)>& follow);

}  // namespace host::aes
