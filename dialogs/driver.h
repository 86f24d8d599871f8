// The dialog driver and its choice lists.
//
// run_dialog runs a tree as a modal dialog with its grow and shrink boxes
// and serves three extended object types (high byte of ob_type) that scroll
// and pick from a choice list: 1 moves every entry one slot forward, 2 one
// slot back, 3 copies the chosen entry into the list's display object.
//
//   run_dialog          exit object (bit 15 cleared), left SELECTED
//   redraw_object       redraw an object with 3 pixels around it
//   object_parent       an object's parent, or -1
#pragma once

#include <cstdint>

#include "common/objects.h"
#include "common/rect.h"
#include "gem/aes.h"

// What a choice list's INDIRECT ob_spec points at: the list object's own
// ob_spec, then its table.
struct ChoiceListSpec {
    intptr_t own_spec;
    intptr_t* table;  // a count N (>= 1), then N pointer-sized slots
};

int16_t run_dialog(OBJECT* tree, int16_t start, const Rect& small);
void scroll_choice_list(OBJECT* tree, int16_t object, int16_t direction);
void redraw_object(OBJECT* tree, int16_t object);
int16_t object_parent(OBJECT* tree, int16_t object);
