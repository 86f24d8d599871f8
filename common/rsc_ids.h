// The numbers by which the program reaches VEXA.RSC: trees, objects, alerts.
#pragma once

#include <cstdint>

// Trees (R_TREE)
constexpr int16_t TREE_MENU = 0;
constexpr int16_t TREE_ABOUT = 1;
constexpr int16_t TREE_OPTIONS = 2;
constexpr int16_t TREE_PORT = 3;

// Tree 0, the menu bar
constexpr int16_t MENU_BAR = 1;         // the bar; the About box grows from it
constexpr int16_t MENU_ACTIVE = 2;      // strip of titles; the options dialog grows from it
constexpr int16_t MENU_TITLE_DESK = 3;  // first title; the port dialog grows from it
constexpr int16_t MENU_TITLE_FILE = 4;
constexpr int16_t MENU_TITLE_SETTINGS = 5;
constexpr int16_t MENU_CAPTURE_START = 17;
constexpr int16_t MENU_CLOSE = 18;
constexpr int16_t MENU_CAPTURE_STOP = 19;
constexpr int16_t MENU_TRANSMIT_START = 20;
constexpr int16_t MENU_TRANSMIT_STOP = 21;
constexpr int16_t MENU_PORT = 23;
constexpr int16_t MENU_OPTIONS = 24;

// Tree 1, the About box
constexpr int16_t ABOUT_OK = 5;
constexpr int16_t ABOUT_IMAGE = 8;

// Tree 2, the line options dialog
constexpr int16_t OPT_OK = 9;
constexpr int16_t OPT_CANCEL = 10;
constexpr int16_t OPT_NEWLINE_CR = 12;
constexpr int16_t OPT_NEWLINE_LF = 13;
constexpr int16_t OPT_LINEFEED_YES = 15;
constexpr int16_t OPT_LINEFEED_NO = 16;
constexpr int16_t OPT_ECHO_ON = 18;
constexpr int16_t OPT_ECHO_OFF = 19;
constexpr int16_t OPT_LOCAL_SHOW = 23;
constexpr int16_t OPT_LOCAL_HIDE = 24;

// Tree 3, the port dialog
constexpr int16_t PORT_OK = 12;
constexpr int16_t PORT_CANCEL = 13;
constexpr int16_t PORT_SPEED_110 = 15;  // 15..22: 110, 150, 300, 600, 1200, 2400, 4800, 9600
constexpr int16_t PORT_SPEED_9600 = 22;
constexpr int16_t PORT_PARITY_EVEN = 24;
constexpr int16_t PORT_PARITY_ODD = 25;
constexpr int16_t PORT_PARITY_NONE = 26;
constexpr int16_t PORT_DATA_7 = 28;
constexpr int16_t PORT_DATA_8 = 29;
constexpr int16_t PORT_STOP_1 = 31;
constexpr int16_t PORT_STOP_2 = 32;
constexpr int16_t PORT_COM1 = 36;
constexpr int16_t PORT_COM2 = 37;

// Alert texts (R_STRING)
constexpr int16_t ALERT_NO_WINDOW = 0;
constexpr int16_t ALERT_CANNOT_OPEN = 1;
constexpr int16_t ALERT_CANNOT_CREATE = 2;
constexpr int16_t ALERT_WRITE_FAILED = 3;  // capture data could not be written
constexpr int16_t ALERT_READ_FAILED = 4;   // the transmitted file could not be read
constexpr int16_t ALERT_NO_ECHO = 5;
constexpr int16_t ALERT_FILE_EXISTS = 6;
