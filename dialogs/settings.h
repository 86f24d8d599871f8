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

#include "common/settings.h"
#include "gem/aes.h"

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
