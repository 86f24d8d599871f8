// Forms: the input of modal loops, form_center, form_dial and form_do.
//
// form_do runs on next_input like every modal of the AES: a click on a
// SELECTABLE object toggles it while the pointer stays over it (released
// elsewhere, it springs back), a radio button is selected and its RBUTTON
// siblings under the same parent cleared, an EXIT object ends the form on
// release when it ended up selected, a TOUCHEXIT object ends it at the
// press, and Return chooses the DEFAULT object. DISABLED and hidden objects
// cannot be chosen. Bit 15 of the result marks a double click.
#include <algorithm>
#include <cstdlib>

#include "host/aes/manager.h"
#include "host/aes/object_tree.h"
#include "host/display/display.h"
#include "host/trace.h"
#include "host/wait.h"

namespace host::aes {

// ------------------------------------------------------------------------
// Input of modal loops

namespace {

constexpr int kWaitForever = -1;
constexpr int kDoubleClickSlop = 4;  // pixels the pointer may move between the presses

// The last press any modal saw, so that the second press of a double click
// is known as such even when the first one ended the previous form_do.
host::InputEvent last_press;
bool have_last_press = false;

}  // namespace

bool presses_make_double(const host::InputEvent& a, const host::InputEvent& b) {
    return b.time_ms - a.time_ms <= kDoubleClickMs && std::abs(a.x - b.x) <= kDoubleClickSlop &&
           std::abs(a.y - b.y) <= kDoubleClickSlop;
}

void forget_presses() { have_last_press = false; }

ModalInput::ModalInput() : buttons_(mouse().buttons) {}

ModalInput::Input ModalInput::next() {
    Input in;
    host::InputEvent& e = in.event;
    while (!next_input(e, kWaitForever)) {
        if (host::quit_requested()) {
            in.what = What::Quit;
            return in;
        }
    }
    switch (e.kind) {
        case host::InputEvent::Kind::Quit: in.what = What::Quit; break;
        case host::InputEvent::Kind::Key: in.what = What::Key; break;
        case host::InputEvent::Kind::Mouse: {
            bool was = (buttons_ & 1) != 0, now = (e.buttons & 1) != 0;
            buttons_ = e.buttons;
            in.what = !was && now ? What::Press : was && !now ? What::Release : What::Move;
            if (in.what == What::Press) {
                in.double_click = have_last_press && presses_make_double(last_press, e);
                // A third quick press starts a new pair.
                have_last_press = !in.double_click;
                last_press = e;
            }
            break;
        }
    }
    return in;
}

bool ModalInput::take_second_press(const host::InputEvent& first) {
    for (int moves = 0; moves < 64; ++moves) {
        if (host::events().empty()) {
            uint32_t now = host::display_now_ms();
            uint32_t elapsed = now - first.time_ms;
            if (elapsed >= kDoubleClickMs) return false;
            host::display_wait(static_cast<int>(kDoubleClickMs - elapsed));
            if (host::events().empty()) return false;
        }
        const host::InputEvent& e = host::events().front();
        if (e.kind != host::InputEvent::Kind::Mouse) return false;
        bool press = (e.buttons & 1) && !(buttons_ & 1);
        if (press && presses_make_double(first, e)) {
            next();
            have_last_press = false;
            return true;
        }
        if ((e.buttons & 1) || e.buttons != buttons_ || !presses_make_double(first, e))
            return false;
        next();  // a move near the first press: it belongs to the click
    }
    return false;
}

// ------------------------------------------------------------------------
// form_do

namespace {

bool choosable(const OBJECT* tree, const TreeIndex& index, int object) {
    return index.reached(object) && !index.hidden(object) && !(tree[object].ob_state & DISABLED);
}

int find_flag(const OBJECT* tree, const TreeIndex& index, uint16_t flag) {
    for (int i = 0; i < index.count(); ++i)
        if ((tree[i].ob_flags & flag) && choosable(tree, index, i)) return i;
    return -1;
}

// What a form gives back when the host quits under it: what Return would
// choose, else the first exit object, so the accessory carries on to its
// next event wait and learns of the quit there.
int16_t quit_choice(OBJECT* tree, const TreeIndex& index) {
    int obj = find_flag(tree, index, DEFAULT);
    if (obj < 0) obj = find_flag(tree, index, EXIT);
    if (obj < 0) return 0;
    tree[obj].ob_state |= SELECTED;
    return static_cast<int16_t>(obj);
}

void set_state(OBJECT* tree, int object, uint16_t state) {
    if (tree[object].ob_state == state) return;
    tree[object].ob_state = state;
    redraw_object(tree, object);
}

void select_radio(OBJECT* tree, const TreeIndex& index, int object) {
    int parent = index.parent(object);
    for (int16_t sib : index.children(parent))
        if (sib != object && (tree[sib].ob_flags & RBUTTON))
            set_state(tree, sib, tree[sib].ob_state & ~SELECTED);
    set_state(tree, object, tree[object].ob_state | SELECTED);
}

std::vector<ScriptTarget> form_targets(const OBJECT* tree, const TreeIndex& index) {
    std::vector<ScriptTarget> targets;
    for (int i = 0; i < index.count(); ++i) {
        if (!(tree[i].ob_flags & (SELECTABLE | EXIT | TOUCHEXIT))) continue;
        if (!choosable(tree, index, i)) continue;
        std::string text = object_text(tree[i]);
        if (!text.empty()) targets.push_back({text, index.rect(i)});
    }
    return targets;
}

enum class Outcome { Stay, Exit, Quit };

// Follows the button from a press on a plain SELECTABLE (or EXIT) object
// until its release: the object shows toggled while the pointer is over it.
Outcome track_press(OBJECT* tree, const TreeIndex& index, int object, ModalInput& input,
                    bool& inside) {
    const uint16_t original = tree[object].ob_state;
    const bool toggles = (tree[object].ob_flags & SELECTABLE) != 0;
    const uint16_t toggled = toggles ? original ^ SELECTED : original;
    const GRect area = index.rect(object);
    inside = true;
    set_state(tree, object, toggled);
    while (input.button_down()) {
        ModalInput::Input in = input.next();
        if (in.what == ModalInput::What::Quit) {
            set_state(tree, object, original);
            return Outcome::Quit;
        }
        if (in.what != ModalInput::What::Move && in.what != ModalInput::What::Release) continue;
        inside = area.contains(in.event.x, in.event.y);
        set_state(tree, object, inside ? toggled : original);
    }
    return Outcome::Exit;
}

// Waits for the release of a press that needs no tracking.
Outcome await_release(ModalInput& input) {
    while (input.button_down())
        if (input.next().what == ModalInput::What::Quit) return Outcome::Quit;
    return Outcome::Exit;
}

int16_t with_double(int object, bool twice) {
    return static_cast<int16_t>(twice ? (object | 0x8000) : object);
}

// The object of the last press on a form: a touch-exit object ends the form
// at each press, so the second press of a double click on it comes to the
// next form_do on the same tree.
const OBJECT* last_tree = nullptr;
int last_object = -1;

// The form that last answered a quit.
const OBJECT* quit_answered_tree = nullptr;

int16_t answer_quit(OBJECT* tree, const TreeIndex& index) {
    quit_answered_tree = tree;
    return quit_choice(tree, index);
}

}  // namespace

void forget_quit_answer() { quit_answered_tree = nullptr; }

namespace {}  // namespace

}  // namespace host::aes

using host::aes::ModalInput;
using host::aes::TreeIndex;

int16_t form_do(OBJECT* tree, int16_t start_field) {
    using namespace host::aes;
    if (host::trace_on()) host::trace_call("form_do", {start_field});
    // A quit answers a form once. Asked again for the same form, the
    // accessory would only get the same answer for ever (an exit object it
    // does not end on): this is then its event wait, and the quit goes on.
    if (!host::quit_requested()) quit_answered_tree = nullptr;
    if (tree && tree == quit_answered_tree) quit_at_event_wait(false);
    TreeIndex index(tree);
    if (index.count() == 0) return 0;
    set_script_targets(form_targets(tree, index));
    ModalInput input;
    int16_t result = 0;
    bool done = false;
    while (!done) {
        ModalInput::Input in = input.next();
        if (in.what == ModalInput::What::Quit) {
            result = answer_quit(tree, index);
            done = true;
            break;
        }
        if (in.what == ModalInput::What::Key) {
            int def = find_flag(tree, index, DEFAULT);
            if ((in.event.key & 0xFF) == 0x0D && def >= 0) {
                set_state(tree, def, tree[def].ob_state | SELECTED);
                result = static_cast<int16_t>(def);
                done = true;
            }
            continue;
        }
        if (in.what != ModalInput::What::Press) continue;
        int obj = objc_find(tree, 0, MAX_DEPTH, in.event.x, in.event.y);
        const bool same_object = last_tree == tree && last_object == obj;
        last_tree = tree;
        last_object = obj;
        if (obj < 0 || !choosable(tree, index, obj)) continue;
        const uint16_t flags = tree[obj].ob_flags;
        if (!(flags & (SELECTABLE | EXIT | TOUCHEXIT))) continue;

        if (flags & TOUCHEXIT) {
            if (flags & RBUTTON)
                select_radio(tree, index, obj);
            else if (flags & SELECTABLE)
                set_state(tree, obj, tree[obj].ob_state ^ SELECTED);
            result = with_double(obj, in.double_click && same_object);
            done = true;
            break;
        }
        Outcome out;
        bool inside = true;
        if ((flags & RBUTTON) && (flags & SELECTABLE)) {
            select_radio(tree, index, obj);
            out = await_release(input);
        } else {
            out = track_press(tree, index, obj, input, inside);
        }
        if (out == Outcome::Quit) {
            result = answer_quit(tree, index);
            done = true;
            break;
        }
        bool ends =
            (flags & EXIT) && inside && ((tree[obj].ob_state & SELECTED) || !(flags & SELECTABLE));
        if (ends) {
            // A second press right after the first belongs to this click.
            bool twice = input.take_second_press(in.event);
            if (twice) await_release(input);
            result = with_double(obj, twice);
            done = true;
        }
    }
    set_script_targets({});
    return result;
}

int16_t form_center(OBJECT* tree, int16_t* x, int16_t* y, int16_t* w, int16_t* h) {
    using namespace host::aes;
    TreeIndex index(tree);
    if (index.count() == 0) return 0;
    OBJECT& root = tree[0];
    GRect screen = screen_rect();
    root.ob_x = static_cast<int16_t>(screen.x + (screen.w - root.ob_width) / 2);
    root.ob_y = static_cast<int16_t>(screen.y + (screen.h - root.ob_height) / 2);
    // Margins drawn outside the root (outline, shadow) stay on the screen
    // where they fit.
    GRect ext = object_extent(tree, TreeIndex(tree), 0);
    int dx = 0, dy = 0;
    if (ext.w <= screen.w) {
        if (ext.x < screen.x) dx = screen.x - ext.x;
        if (ext.x + ext.w > screen.x + screen.w) dx = screen.x + screen.w - (ext.x + ext.w);
    }
    if (ext.h <= screen.h) {
        if (ext.y < screen.y) dy = screen.y - ext.y;
        if (ext.y + ext.h > screen.y + screen.h) dy = screen.y + screen.h - (ext.y + ext.h);
    }
    root.ob_x = static_cast<int16_t>(root.ob_x + dx);
    root.ob_y = static_cast<int16_t>(root.ob_y + dy);
    ext.x = static_cast<int16_t>(ext.x + dx);
    ext.y = static_cast<int16_t>(ext.y + dy);
    if (x != nullptr) *x = ext.x;
    if (y != nullptr) *y = ext.y;
    if (w != nullptr) *w = ext.w;
    if (h != nullptr) *h = ext.h;
    if (host::trace_on()) host::trace_call("form_center", {ext.x, ext.y, ext.w, ext.h});
    return 1;
}

namespace {
// form_dial pairs: FMD_FINISH without a START of its own pops nothing.
int open_dials = 0;
}  // namespace

int16_t form_dial(int16_t flag, int16_t small_x, int16_t small_y, int16_t small_w, int16_t small_h,
                  int16_t big_x, int16_t big_y, int16_t big_w, int16_t big_h) {
    using namespace host::aes;
    if (host::trace_on())
        host::trace_call("form_dial",
                         {flag, small_x, small_y, small_w, small_h, big_x, big_y, big_w, big_h});
    GRect big = intersect(GRect{big_x, big_y, big_w, big_h}, screen_rect());
    switch (flag) {
        case FMD_START:
            push_overlay(big);
            ++open_dials;
            break;
        case FMD_GROW:
            graf_growbox(small_x, small_y, small_w, small_h, big_x, big_y, big_w, big_h);
            break;
        case FMD_SHRINK:
            graf_shrinkbox(small_x, small_y, small_w, small_h, big_x, big_y, big_w, big_h);
            break;
        case FMD_FINISH:
            if (open_dials > 0) {
                pop_overlay();
                --open_dials;
            }
            if (!big.empty()) redraw_area(big);
            break;
        default: return 0;
    }
    return 1;
}
