#include "dialogs/driver.h"

#include "common/objects.h"

namespace {

constexpr uint16_t EXTENDED_MASK = 0xFF00;
constexpr uint16_t EXT_NONE = 0x0000;
constexpr uint16_t EXT_FORWARD = 0x0100;
constexpr uint16_t EXT_BACK = 0x0200;
constexpr uint16_t EXT_PICK = 0x0300;

// A choice list's slots are pointer-sized.
constexpr intptr_t SLOT = static_cast<intptr_t>(sizeof(intptr_t));

// Longest sibling chain object_parent follows; our trees are far smaller,
// and a bound keeps a malformed tree from hanging the dialog.
constexpr int MAX_SIBLINGS = 4096;

// The object after the parent of a choice list's member (the list after the
// arrows, the display after the list), or -1 when a malformed tree gives the
// member no parent or the parent no successor.
int16_t list_neighbour(OBJECT* tree, int16_t member) {
    int16_t parent = object_parent(tree, member);
    return parent < 0 ? static_cast<int16_t>(-1) : tree[parent].ob_next;
}

void dial(int16_t mode, const Rect& small, const Rect& big) {
    form_dial(mode, small.x, small.y, small.w, small.h, big.x, big.y, big.w, big.h);
}

}  // namespace

int16_t run_dialog(OBJECT* tree, int16_t start, const Rect& small) {
    Rect big;
    form_center(tree, &big.x, &big.y, &big.w, &big.h);
    dial(FMD_START, small, big);
    dial(FMD_GROW, small, big);
    objc_draw(tree, 0, 10, big.x, big.y, big.w, big.h);
    int16_t exit_object;
    for (;;) {
        exit_object = static_cast<int16_t>(form_do(tree, start) & 0x7FFF);
        uint16_t extended = tree[exit_object].ob_type & EXTENDED_MASK;
        if (extended == EXT_NONE) break;
        if (extended == EXT_FORWARD || extended == EXT_BACK) {
            scroll_choice_list(tree, exit_object, extended == EXT_FORWARD ? 1 : -1);
            redraw_object(tree, exit_object);
        } else if (extended == EXT_PICK) {
            int16_t display = list_neighbour(tree, exit_object);
            if (display >= 0) {
                tree[display].ob_spec = tree[exit_object].ob_spec;
                redraw_object(tree, display);
            }
        }
        // Extended types 4..255 do nothing: the dialog goes on.
    }
    dial(FMD_SHRINK, small, big);
    dial(FMD_FINISH, small, big);
    return exit_object;
}

void scroll_choice_list(OBJECT* tree, int16_t object, int16_t direction) {
    int16_t list = list_neighbour(tree, object);
    if (list < 0) return;
    const ChoiceListSpec* list_spec = reinterpret_cast<const ChoiceListSpec*>(tree[list].ob_spec);
    intptr_t table = reinterpret_cast<intptr_t>(list_spec->table);
    intptr_t count = list_spec->table[0];
    // An empty table has no slot to settle on.
    if (count < 1) return;
    intptr_t last = table + SLOT * count;
    int guard = 0;
    for (int16_t child = tree[list].ob_head; child != list && child >= 0 && guard < MAX_SIBLINGS;
         child = tree[child].ob_next, ++guard) {
        intptr_t x = tree[child].ob_spec + SLOT * direction;
        while (x <= table || x > last) {
            if (x <= last)
                x += SLOT * count;
            else
                x -= SLOT * count;
        }
        tree[child].ob_spec = x;
    }
    redraw_object(tree, list);
}

void redraw_object(OBJECT* tree, int16_t object) {
    Rect r = object_rect(tree, object);
    objc_draw(tree, 0, 10, static_cast<int16_t>(r.x - 3), static_cast<int16_t>(r.y - 3),
              static_cast<int16_t>(r.w + 6), static_cast<int16_t>(r.h + 6));
}

int16_t object_parent(OBJECT* tree, int16_t object) {
    if (object == -1) return -1;
    int16_t next = tree[object].ob_next;
    for (int steps = 0; next != -1 && steps < MAX_SIBLINGS; ++steps) {
        if (tree[next].ob_tail == object) return next;
        object = next;
        next = tree[next].ob_next;
    }
    return -1;
}
