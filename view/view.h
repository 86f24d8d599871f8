// View geometry and scrolling: which cut of the ring the window shows.
//
// The window shows `rows` lines from slot `first_line`, each from column
// `first_col`. This keeps that cut inside the text, turns it into slider
// values and carries out the arrow and slider messages.
//
//   rect_intersect      clip b to a; 1 when something is left
//   rect_to_points      x, y, x + w - 1, y + h - 1
//   rect_equal          1 when all four fields agree
//   set_clip            vs_clip on vdi_handle to a Rect, or off
//   view_compute_rects  the three rectangles of the one-line scroll
//   view_recompute      keep the cut inside the text; slider values
//   view_send_sliders   send the four slider values to the window
//   view_resync         line_offset after the talk loop moved first_line
//   scroll_arrowed / scroll_hslid / scroll_vslid   the scroll messages
#pragma once

#include <cstdint>

#include "common/rect.h"

struct ViewState {
    //  field                 start  meaning
    Rect work;              // 0    the window's work area
    Rect desk;              // 0    the desktop's work area
    int16_t cell_w;         // 0    character cell width
    int16_t cell_h;         // 0    character cell height
    int16_t cols;           // 20   whole text columns in the work area
    int16_t rows;           // 10   whole text rows visible above the desktop's bottom
    int16_t line_offset;    // 0    lines from oldest to first_line
    int16_t first_line;     // 0    ring slot of the first visible line
    int16_t first_col;      // 0    first visible column, 0..79
    int16_t h_scale;        // 12   horizontal slider scale
    int16_t h_size;         // 240  WF_HSLSIZE value
    int16_t h_pos;          // 0    WF_HSLIDE value
    int16_t v_scale;        // 12   vertical slider scale
    int16_t v_size;         // 120  WF_VSLSIZE value
    int16_t v_pos;          // 0    WF_VSLIDE value
    Rect scroll_from;       // 0    band the one-line scroll copies from
    Rect scroll_to;         // 0    where it goes, one cell higher
    Rect scroll_clear;      // 0    bottom band the one-line scroll clears
    int16_t mouse_in_work;  // 0  1 while the pointer is over the work area
};

extern ViewState view_state;

int16_t rect_intersect(const Rect& a, Rect& b);
void rect_to_points(const Rect& r, int16_t* points);
int16_t rect_equal(const Rect& a, const Rect& b);
void set_clip(int16_t on, const Rect& r);

void view_compute_rects();
void view_recompute();
void view_send_sliders();
void view_resync();
void scroll_arrowed(int16_t action);
void scroll_hslid(int16_t position);
void scroll_vslid(int16_t position);
