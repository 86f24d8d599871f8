// The settings records: what the two settings dialogs choose, read by the
// ring, the sending, the file modes and the talk loop.
//
// LinkOptions and PortSettings hold each dialog's remembered radio choices
// (object indices) and the values taken from them; a RadioTable maps each
// button of a group to the value it stands for.
#pragma once

#include <cstdint>

struct RadioTable {
    int16_t object;  // -1 ends the table
    int16_t value;
};

struct LinkOptions {
    //  field               start  meaning
    int16_t newline_char;       // 13  ends a line in the window: 13 or 10
    int16_t add_linefeed;       // 1   an LF follows every CR sent or captured
    int16_t no_local_echo;      // 0   typed and sent text is not put into the window
    int16_t echo_mode;          // 0   received bytes go back; sent bytes must come back
    int16_t local_echo_choice;  // 23  chosen button of each group (tree 2)
    int16_t newline_choice;     // 12
    int16_t linefeed_choice;    // 15
    int16_t echo_choice;        // 19
};

struct PortSettings {
    //  field              start  meaning
    int16_t speed_choice;      // 22  9600 baud (tree 3 object)
    int16_t parity_choice;     // 26  no parity
    int16_t data_bits_choice;  // 29  8 data bits
    int16_t stop_bits_choice;  // 31  1 stop bit
    int16_t port_choice;       // 36  COM1
    int16_t port_number;       // 0   BIOS port of every port operation: 0 COM1, 1 COM2
};

extern LinkOptions link_options;
extern PortSettings port_settings;
