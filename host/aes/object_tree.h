// Inside the host's AES: walking object trees safely, and the object
// geometry that drawing, finding and the forms share.
//
// A tree is a run of OBJECTs ended by the one with LASTOB; links outside
// that run, links back to an object already reached, and sibling chains
// that never return to their parent are cut off, so a malformed tree draws
// what can be reached and nothing loops. Each object is reached at most once.
//
//   TreeIndex          the reachable shape of one tree: parents, children,
//                      screen positions, hidden subtrees
//   object_thickness   the signed border thickness an object is drawn with
//   object_extent      the screen area an object paints, borders outside it,
//                      outline and shadow included
//   object_text        the text an object shows (for script targets)
//   redraw_object      draws the whole tree again, clipped to an object's extent
//   ModalInput         the input of a modal loop: presses, releases, keys,
//                      quits, with double-click detection
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gem/aes.h"
#include "host/aes/internal.h"

namespace host::aes {

// No tree is longer than this; a tree without LASTOB ends at its last
// object that a link reaches.
constexpr int kMaxTreeObjects = 4096;

class TreeIndex {
public:
    explicit TreeIndex(const OBJECT* tree);

    int count() const { return count_; }
    bool valid(int object) const { return object >= 0 && object < count_; }
    // Reached from the root (or by reach_from).
    bool reached(int object) const { return valid(object) && reached_[object]; }
    // -1 for the root and for objects reached from no parent.
    int parent(int object) const { return valid(object) ? parent_[object] : -1; }
    const std::vector<int16_t>& children(int object) const;
    // Screen position of a reached object (root relative to the screen).
    int abs_x(int object) const { return valid(object) ? abs_x_[object] : 0; }
    int abs_y(int object) const { return valid(object) ? abs_y_[object] : 0; }
    GRect rect(int object) const;
    // HIDETREE on the object or on one of its ancestors.
    bool hidden(int object) const;
    // An object no link from the root reaches is walked as a tree of its own,
    // placed at its own ob_x, ob_y.
    void reach_from(int object);

private:
    void walk(int top);

    const OBJECT* tree_;
    int count_ = 0;
    std::vector<uint8_t> reached_;
    std::vector<int16_t> parent_;
    std::vector<std::vector<int16_t>> children_;
    std::vector<int> abs_x_, abs_y_;
};

int object_thickness(const OBJECT& object);
GRect object_extent(const OBJECT* tree, const TreeIndex& index, int object);
std::string object_text(const OBJECT& object);
// The object's ob_spec, taken through the pointer when INDIRECT.
intptr_t object_spec(const OBJECT& object);
void redraw_object(OBJECT* tree, int object);

// How long after a press a second press still makes a double click.
constexpr uint32_t kDoubleClickMs = 300;

class ModalInput {
public:
    enum class What { Press, Release, Move, Key, Quit };
    struct Input {
        What what = What::Move;
        host::InputEvent event;
        bool double_click = false;  // Press: the second of two quick presses here
    };

    ModalInput();
    // Waits (without limit: the display turns an endless headless wait into
    // a quit) for the next input and classifies it.
    Input next();
    // Consumes the next input only if it is a press within the double-click
    // time of `first` and near it, waiting at most for what is left of that
    // time; moves without buttons on the way are consumed too.
    bool take_second_press(const host::InputEvent& first);
    bool button_down() const { return (buttons_ & 1) != 0; }

private:
    uint16_t buttons_ = 0;
};

// Whether press b follows press a closely enough, in time and place.
bool presses_make_double(const host::InputEvent& a, const host::InputEvent& b);
// Forgets the last press, so that the next one starts a new pair.
// Only the tests call it; it stays beside the state it resets, which only
// its owner touches, and the vexa link (--gc-sections) leaves it out.
void forget_presses();
// Forgets which form answered a quit: a modal of the screen manager's own
// that always ends on the answer, and whose tree memory the next one reuses.
void forget_quit_answer();

}  // namespace host::aes
