// Building an object tree in code, for the host's own menus, alerts and
// file selector (and for tests).
//
// Each object added goes under its parent, after the children added to it
// before; an object added with parent -1 is a root. tree() and take() mark
// the last object, and only it, LASTOB.
#pragma once

#include <cstdint>
#include <vector>

#include "gem/aes.h"

namespace host::aes {

class TreeBuilder {
public:
    // Returns the new object's number.
    int add(int parent, uint16_t type, uint16_t flags, intptr_t value, int x, int y, int w, int h,
            uint16_t state = NORMAL);
    template <typename T>
    int add(int parent, uint16_t type, uint16_t flags, T* value, int x, int y, int w, int h,
            uint16_t state = NORMAL) {
        return add(parent, type, flags, reinterpret_cast<intptr_t>(value), x, y, w, h, state);
    }

    int count() const { return static_cast<int>(objects_.size()); }
    OBJECT& operator[](int i) { return objects_.at(static_cast<std::size_t>(i)); }
    // The tree, kept by the builder.
    OBJECT* tree();
    // The tree, handed over; the builder is empty afterwards.
    std::vector<OBJECT> take();

private:
    void mark_last();

    std::vector<OBJECT> objects_;
};

}  // namespace host::aes
