/*
 * Builds an OBJECT array by appending, with the links between parent, children and siblings kept
 * as indices. Each add repairs the links of the parent and its previous last child, so the tree is
 * whole after every call. The LASTOB flag is set only when the array is asked for.
 */
#include "host/aes/tree_builder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace host::aes {
namespace {

int16_t w16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

int TreeBuilder::add(int parent, uint16_t type, uint16_t flags, intptr_t value, int x, int y, int w,
                     int h, uint16_t state) {
    const int index = count();
    if (parent >= index) throw std::logic_error("an object's parent must be added before it");
    OBJECT o{};
    // The last child links back to its parent; a root to none (NIL).
    o.ob_next = static_cast<int16_t>(parent < 0 ? NIL : parent);
    o.ob_head = o.ob_tail = NIL;
    o.ob_type = type;
    o.ob_flags = flags;
    o.ob_state = state;
    o.ob_spec = value;
    o.ob_x = w16(x);
    o.ob_y = w16(y);
    o.ob_width = w16(w);
    o.ob_height = w16(h);
    objects_.push_back(o);
    if (parent >= 0) {
        // Taken after push_back, which may move the array.
        OBJECT& p = objects_[static_cast<std::size_t>(parent)];
        if (p.ob_head == NIL)
            p.ob_head = static_cast<int16_t>(index);
        else
            objects_[static_cast<std::size_t>(p.ob_tail)].ob_next = static_cast<int16_t>(index);
        p.ob_tail = static_cast<int16_t>(index);
    }
    return index;
}

void TreeBuilder::mark_last() {
    // An earlier tree() may have flagged an object that later additions put in the middle.
    for (OBJECT& o : objects_) o.ob_flags &= static_cast<uint16_t>(~LASTOB);
    if (!objects_.empty()) objects_.back().ob_flags |= LASTOB;
}

// The pointer holds only until the next add or take.
OBJECT* TreeBuilder::tree() {
    mark_last();
    return objects_.data();
}

std::vector<OBJECT> TreeBuilder::take() {
    mark_last();
    return std::exchange(objects_, {});
}

}  // namespace host::aes
