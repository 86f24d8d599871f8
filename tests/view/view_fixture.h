// A real window on the headless host for the view and drawing tests.
//
//   open_view_workstation  start the host once, open the program's virtual
//                          workstation (vdi_handle, text_height) and read
//                          the desktop's work area into view_state.desk
//   open_text_window       create and open a window of every part whose work
//                          area is asked for in pixels, and set the view up
//                          from it as the program does after a new work area
//   close_text_window      close and delete it; window_handle back to 0
//   open_new_window        the workstation, then a window of 20 columns and
//                          10 rows as a new window offers, newline_char 13,
//                          the pointer outside it (fails the test if not)
//   fill_ring              the talk loop's fresh ring, then count lines
//                          "line 0", "line 1", ... ended by newline_char, so
//                          that count + 1 lines are in use up to 79
//   ring_text              the text of a ring slot from a column, to its NUL
//   Call / calls           the recorded calls of one name with their integer
//                          arguments and text; VDI calls only when they went
//                          to the program's workstation (the AES draws its
//                          gadgets with its own)
//   program_count          how many such calls of one name
//   call_names             the names of those calls, in order
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "view/view.h"

namespace vexa_test {

void open_view_workstation();
int16_t open_text_window(int16_t x, int16_t y, int16_t w, int16_t h);
void close_text_window(int16_t handle);
void open_new_window(int16_t& handle);
void fill_ring(int count);
std::string ring_text(int16_t slot, int16_t from_col = 0);

struct Call {
    std::vector<long> args;  // every integer argument, the handle first
    std::string text;        // the quoted text, unescaped, if the call had one
};
std::vector<Call> calls(std::string_view name);
std::size_t program_count(std::string_view name);
std::vector<std::string> call_names();

}  // namespace vexa_test
