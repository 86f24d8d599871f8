// The settings and their two dialogs.
//
// Every choice is a radio group; a RadioTable maps each button of a group
// to the value it stands for. port_dialog chooses speed, parity, data bits,
// stop bits and the port, and initialises the port on OK; options_dialog
// chooses the line end, the line feed after CR, local echo and echo mode.
// Cancel keeps every setting. Nothing is saved.
//
//   port_dialog     returns 1 when confirmed (port initialised), else 0
//   options_dialog  no result
//   radio_choice    first SELECTED object of a table (deselected), or -1
//   radio_value     value of an object in a table, or the -1 row's value
#pragma once

#include <cstdint>

#include "gem/aes.h"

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

extern const RadioTable speed_table[];
extern const RadioTable parity_table[];
extern const RadioTable data_bits_table[];
extern const RadioTable stop_bits_table[];
extern const RadioTable port_table[];
extern const RadioTable local_echo_table[];
extern const RadioTable newline_table[];
extern const RadioTable linefeed_table[];
extern const RadioTable echo_table[];

int16_t port_dialog();
void options_dialog();
int16_t radio_choice(OBJECT* tree, const RadioTable* table);
int16_t radio_value(const RadioTable* table, int16_t object);
