// Sending bytes and lines, with the optional echo check.
//
//   serial_send_char     send a byte; with echo_mode wait for it to come
//                        back and ask the user when it does not. 1 sent,
//                        0 when the user chose to stop, -1 when the line
//                        did not take it during a transmission (which then
//                        ends; the port has told the user why)
//   serial_send_echo     send a received byte straight back, unchecked
//   serial_send_newline  CR, then LF when add_linefeed is set
//   serial_send_line     the bytes of a string, then the line end. Returns
//                        how many of the string's bytes went; after a byte
//                        the line did not take, nothing more goes now
//   ask_echo_failure     alert 5; the button chosen (1 go on, 2 again, 3 stop)
//
// A line the line stopped taking in the middle still owes its line end:
// that goes out first, before whatever is sent next, so what comes next
// starts a line of its own at the far end.
#pragma once

#include <cstdint>

int16_t serial_send_char(int16_t ch);
void serial_send_echo(int16_t ch);
void serial_send_newline();
int16_t serial_send_line(const char* line);
int16_t ask_echo_failure();
