/*
 * Gives the shell's shared variables their single definitions, zero or null before start-up.
 */
#include "common/globals.h"

int16_t app_id = 0;
int16_t vdi_handle = 0;
int16_t text_height = 0;
int16_t acc_menu_id = 0;
int16_t msg_buffer[8] = {};
OBJECT* menu_tree = nullptr;
int16_t window_handle = 0;
