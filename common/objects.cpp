/*
 * Reads and changes objects of a loaded GEM resource tree; the state helpers only alter ob_state
 * bits in memory, so the screen stays as it was until something draws the object.
 */
#include "common/objects.h"

#include "common/globals.h"

Rect object_rect(OBJECT* tree, int16_t object) {
    Rect r;
    // An object's own ob_x and ob_y are relative to its parent; objc_offset sums the ancestors'
    // offsets into screen coordinates.
    objc_offset(tree, object, &r.x, &r.y);
    r.w = tree[object].ob_width;
    r.h = tree[object].ob_height;
    return r;
}

void set_object_state(OBJECT* tree, int16_t object, uint16_t bits) {
    tree[object].ob_state |= bits;
}

void clear_object_state(OBJECT* tree, int16_t object, uint16_t bits) {
    tree[object].ob_state &= static_cast<uint16_t>(~bits);
}

void select_object(OBJECT* tree, int16_t object) { set_object_state(tree, object, SELECTED); }

void deselect_object(OBJECT* tree, int16_t object) { clear_object_state(tree, object, SELECTED); }

void enable_menu_item(int16_t item) { clear_object_state(menu_tree, item, DISABLED); }

void disable_menu_item(int16_t item) { set_object_state(menu_tree, item, DISABLED); }

char* alert_text(int16_t number) {
    char* text = nullptr;
    rsrc_gaddr(R_STRING, number, &text);
    return text;
}
