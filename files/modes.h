// Capture ("Echo to file") and transmit ("Transmit mode").
//
// Both use the one transfer file, so at most one runs. Each is started and
// stopped from the menu; the talk loop does the byte work. A mode shows its
// name in the window's info line and switches menu items 17, 19, 20, 21.
//
//   start_capture / stop_capture     menu items 17 and 19
//   start_transmit / stop_transmit   menu items 20 and 21 (stop_transmit also
//                                    at the end of the file and on the echo
//                                    alert's stop answer)
//   capture_byte      one byte for the capture file
//   files_shutdown    end both modes for the quit path
#pragma once

#include <cstdint>

extern int16_t transmit_active;
extern int16_t capture_active;

extern const char info_talk[];
extern const char info_capture[];
extern const char info_transmit[];

void start_capture();
void stop_capture();
void start_transmit();
void stop_transmit();

// One byte for the capture file (the talk loop's only way to write it). A
// failed write is told to the user once and ends the capture cleanly.
void capture_byte(unsigned char b);

// The quit path: stop a running capture as its menu item does (every byte
// captured so far reaches the file) and close a file being sent.
void files_shutdown();
