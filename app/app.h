// The application shell: start-up, message dispatch, window geometry, talk loop.
//
//   app_init         start-up in its fixed order; 1 ready, 0 when VEXA.RSC
//                    could not be loaded (the fatal alert has been shown)
//   outer_loop       wait for messages for ever, dispatching each under the
//                    screen lock; start the talk loop when a window opened
//   handle_message   act on msg_buffer: -1 a window was just opened, 1 it
//                    was closed or forgotten, 0 anything else
//   handle_menu      a menu command; 1 when the window is to be closed
//   run_talk_loop    serve the open window: receive, show, send, capture,
//                    transmit; -1 ended by a message or a cancelled port
//                    dialog, 0 by the key word 26
//   snap_x16 / snap_height / snap_y   placement on the character grid
//   initial_window_rect   the outer rectangle of a new window
//   update_text_grid      cols and rows from the work area
#pragma once

#include <cstdint>

#include "view/view.h"

int16_t app_init();
[[noreturn]] void outer_loop();

int16_t handle_message();
int16_t handle_menu(int16_t title, int16_t item);
int16_t open_window_animated(int16_t handle, int16_t from_x, int16_t from_y, const Rect& r);
void close_window_animated(int16_t handle, int16_t to_x, int16_t to_y);
void toggle_full(int16_t handle);
int16_t snap_x16(int16_t x);
int16_t snap_height(int16_t h);
int16_t snap_y(int16_t y, int16_t h);
void initial_window_rect(Rect& r, int16_t columns, int16_t rows);
void update_text_grid(int16_t w, int16_t h);

// Remembered outer rectangle of the window before it was made full.
extern Rect normal_rect;

int16_t run_talk_loop();

// Rows above this would overflow the vertical slider's 16-bit arithmetic.
constexpr int16_t MAX_TEXT_ROWS = 77;
