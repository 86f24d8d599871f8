// The application shell's globals, filled at start-up and read everywhere.
//
//   name          start   meaning
//   app_id        0       GEM application id (appl_init)
//   vdi_handle    0       the virtual screen workstation every VDI call uses
//   text_height   0       the text height every vst_height asks for
//                         (work_out word 48 of v_opnvwk)
//   acc_menu_id   0       the accessory's menu id; AC_OPEN carries it in word 4
//   msg_buffer    zeros   the 8-word GEM message buffer
//   menu_tree     null    resource tree 0, the menu bar
//   window_handle 0       the one window; 0 while no window is open
#pragma once

#include <cstdint>

#include "gem/aes.h"

extern int16_t app_id;
extern int16_t vdi_handle;
extern int16_t text_height;
extern int16_t acc_menu_id;
extern int16_t msg_buffer[8];
extern OBJECT* menu_tree;
extern int16_t window_handle;
