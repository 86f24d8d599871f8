// Building object trees in code: children are linked under their parent in
// the order they are added, the last object gets LASTOB.
#pragma once

#include <cstdint>
#include <vector>

#include "gem/aes.h"

namespace aes_forms_test {

// Objects refer to each other by index, so the links survive the vector's growth; pointers into it
// do not.
class TreeBuilder {
public:
    int add(int parent, uint16_t type, uint16_t flags, intptr_t value, int x, int y, int w, int h,
            uint16_t state = NORMAL) {
        OBJECT o{};
        // Until a sibling follows, next points back to the parent; the root's -1 is NIL.
        o.ob_next = static_cast<int16_t>(parent);
        o.ob_head = o.ob_tail = NIL;
        o.ob_type = type;
        o.ob_flags = flags;
        o.ob_state = state;
        o.ob_spec = value;
        o.ob_x = static_cast<int16_t>(x);
        o.ob_y = static_cast<int16_t>(y);
        o.ob_width = static_cast<int16_t>(w);
        o.ob_height = static_cast<int16_t>(h);
        int index = static_cast<int>(objects_.size());
        objects_.push_back(o);
        if (parent >= 0) {
            OBJECT& p = objects_[parent];
            // With root 0 and child 1, adding child 2 changes object 1's next from 0 to 2 and the
            // root's tail to 2.
            if (p.ob_head == NIL)
                p.ob_head = static_cast<int16_t>(index);
            else
                objects_[p.ob_tail].ob_next = static_cast<int16_t>(index);
            p.ob_tail = static_cast<int16_t>(index);
        }
        return index;
    }
    // Only the address is stored, so what value points to must outlive the tree.
    template <typename T>
    int add(int parent, uint16_t type, uint16_t flags, T* value, int x, int y, int w, int h,
            uint16_t state = NORMAL) {
        return add(parent, type, flags, reinterpret_cast<intptr_t>(value), x, y, w, h, state);
    }
    OBJECT* tree() {
        // Clearing every mark first lets this be called again after more adds. At least one object
        // must exist.
        for (OBJECT& o : objects_) o.ob_flags &= static_cast<uint16_t>(~LASTOB);
        objects_.back().ob_flags |= LASTOB;
        return objects_.data();
    }
    OBJECT& operator[](int i) { return objects_[i]; }

private:
    std::vector<OBJECT> objects_;
};

}  // namespace aes_forms_test
