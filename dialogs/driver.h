// The dialog driver, object helpers, alert texts and the About box.
//
// run_dialog runs a tree as a modal dialog with its grow and shrink boxes
// and serves three extended object types (high byte of ob_type) that scroll
// and pick from a choice list: 1 moves every entry one slot forward, 2 one
// slot back, 3 copies the chosen entry into the list's display object.
//
//   run_dialog          exit object (bit 15 cleared), left SELECTED
//   redraw_object       redraw an object with 3 pixels around it
//   object_rect         an object's screen rectangle
//   object_parent       an object's parent, or -1
//   set_object_state / clear_object_state   OR in or clear ob_state bits
//   select_object / deselect_object         the same with SELECTED
//   enable_menu_item / disable_menu_item    clear or set DISABLED in menu_tree
//   alert_text          the resource file's free string of a number
//   about_dialog        show the About box
//   prepare_about_image convert the About image to screen format, once
#pragma once

#include <cstdint>

#include "gem/aes.h"
#include "gem/vdi.h"
#include "view/view.h"

// What a choice list's INDIRECT ob_spec points at: the list object's own
// ob_spec, then its table.
struct ChoiceListSpec {
    intptr_t own_spec;
    intptr_t* table;  // a count N (>= 1), then N pointer-sized slots
};

int16_t run_dialog(OBJECT* tree, int16_t start, const Rect& small);
void scroll_choice_list(OBJECT* tree, int16_t object, int16_t direction);
void redraw_object(OBJECT* tree, int16_t object);
Rect object_rect(OBJECT* tree, int16_t object);
int16_t object_parent(OBJECT* tree, int16_t object);
void set_object_state(OBJECT* tree, int16_t object, uint16_t bits);
void clear_object_state(OBJECT* tree, int16_t object, uint16_t bits);
void select_object(OBJECT* tree, int16_t object);
void deselect_object(OBJECT* tree, int16_t object);
void enable_menu_item(int16_t item);
void disable_menu_item(int16_t item);
char* alert_text(int16_t number);
void about_dialog();
void prepare_about_image();
void convert_object_image(OBJECT* tree, int16_t object);
void transform_image(int16_t* source, int16_t source_width, int16_t* target, int16_t target_width,
                     int16_t height);
void fill_mfdb(MFDB& mfdb, int16_t* address, int16_t width, int16_t height);
