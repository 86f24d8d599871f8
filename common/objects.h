// Object and menu helpers over the loaded resource, used from the dialogs
// down to the file modes.
//
//   object_rect         an object's screen rectangle
//   set_object_state / clear_object_state   OR in or clear ob_state bits
//   select_object / deselect_object         the same with SELECTED
//   enable_menu_item / disable_menu_item    clear or set DISABLED in menu_tree
//   alert_text          the resource file's free string of a number
#pragma once

#include <cstdint>

#include "common/rect.h"
#include "gem/aes.h"

Rect object_rect(OBJECT* tree, int16_t object);
void set_object_state(OBJECT* tree, int16_t object, uint16_t bits);
void clear_object_state(OBJECT* tree, int16_t object, uint16_t bits);
void select_object(OBJECT* tree, int16_t object);
void deselect_object(OBJECT* tree, int16_t object);
void enable_menu_item(int16_t item);
void disable_menu_item(int16_t item);
char* alert_text(int16_t number);
