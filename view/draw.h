// Drawing the ring into the window: text, cursor bar, scrolling, redraw.
//
//   clear_work_area     fill the work area with colour 0, clipped
//   draw_all_lines      clear the work area and draw every visible line
//   draw_one_line       draw visible row k over what is there
//   copy_raster         vro_cpyfm between two Rects
//   scroll_up_one_line  move the text up one row by a raster copy per
//                       visible piece reaching the bottom, else redraw it
//   draw_cursor         the cursor bar at a view column and 1-based row
//   cursor_on / cursor_off   draw or erase the bar at the ring's cursor
//   redraw_window       answer WM_REDRAW over the rectangle list
#pragma once

#include <cstdint>

#include "gem/vdi.h"
#include "view/view.h"

// The one-line scroll's source and destination forms: fd_addr null, the screen.
extern MFDB scroll_source_form;
extern MFDB scroll_target_form;

void clear_work_area(const Rect& clip);
void draw_all_lines(const Rect& clip);
void draw_one_line(int16_t k);
void copy_raster(int16_t mode, const Rect& from, const MFDB& from_form, const Rect& to,
                 const MFDB& to_form);
void scroll_up_one_line();
void draw_cursor(int16_t col, int16_t row, int16_t colour);
void cursor_on();
void cursor_off();
void redraw_window(int16_t handle, const Rect& area);
