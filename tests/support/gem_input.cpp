/*
 * Queues input events for the host's AES and searches its recorded trace; events are only pushed
 * here, so they wait until a call takes them.
 */
#include "tests/support/gem_input.h"

#include "host/display/display.h"
#include "host/trace.h"

namespace vexa_test {

void push_key(uint16_t key) {
    host::InputEvent e;
    e.kind = host::InputEvent::Kind::Key;
    e.key = key;
    host::events().push(e);
}

void push_click(int16_t x, int16_t y, int count) {
    host::InputEvent e;
    e.kind = host::InputEvent::Kind::Mouse;
    e.x = x;
    e.y = y;
    // Each click is three events, so a count of 2 queues six, all at the same point.
    for (int i = 0; i < count; ++i) {
        e.buttons = 0;
        host::events().push(e);  // move there first
        e.buttons = 1;
        host::events().push(e);
        e.buttons = 0;
        host::events().push(e);
    }
}

void object_center(OBJECT* tree, int16_t object, int16_t& x, int16_t& y) {
    // An object's own position is relative to its parent; objc_offset adds up the parents to give
    // screen coordinates.
    objc_offset(tree, object, &x, &y);
    x = static_cast<int16_t>(x + tree[object].ob_width / 2);
    y = static_cast<int16_t>(y + tree[object].ob_height / 2);
}

void push_click_object(OBJECT* tree, int16_t object) {
    int16_t x, y;
    object_center(tree, object, x, y);
    push_click(x, y);
}

bool trace_has(const std::string& prefix) {
    for (const std::string& line : host::trace_lines())
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

}  // namespace vexa_test
