// For tests of the display: built into the tests' hook library only
// (display_test_hooks.cpp), never into the vexa binary.
//
//   reset          back to the start: no quit asked for, an empty queue,
//                  no script, no registered verbs, no window
//   script_ms_until_next   the running script's Script::ms_until_next now
//   window_pixels  the SDL window's picture (ARGB, window pixels, pointer
//                  not included); false when no window is open
#pragma once

#include <cstdint>
#include <vector>

namespace host::display_test {

void reset();
int script_ms_until_next();
bool window_pixels(std::vector<uint32_t>& argb, int& width, int& height);

}  // namespace host::display_test
