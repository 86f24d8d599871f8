// Driving the host's AES from a test, as a user would: clicks and keys go
// onto the input queue before the call that waits for them.
//
//   push_key          a PC key word
//   push_click        press and release of the left button at a point
//   object_center     the screen centre of an object of a drawn (centred) tree
//   push_click_object a click on that centre
//   trace_has         whether a recorded call line starts with the given text
#pragma once

#include <cstdint>
#include <string>

#include "gem/aes.h"

namespace vexa_test {

void push_key(uint16_t key);
void push_click(int16_t x, int16_t y, int count = 1);
void object_center(OBJECT* tree, int16_t object, int16_t& x, int16_t& y);
void push_click_object(OBJECT* tree, int16_t object);
bool trace_has(const std::string& prefix);

}  // namespace vexa_test
