#include "common/settings.h"

#include "common/rsc_ids.h"

LinkOptions link_options = {
    13,                // newline_char
    1,                 // add_linefeed
    0,                 // no_local_echo
    0,                 // echo_mode
    OPT_LOCAL_SHOW,    // local_echo_choice
    OPT_NEWLINE_CR,    // newline_choice
    OPT_LINEFEED_YES,  // linefeed_choice
    OPT_ECHO_OFF,      // echo_choice
};

PortSettings port_settings = {
    PORT_SPEED_9600,   // speed_choice
    PORT_PARITY_NONE,  // parity_choice
    PORT_DATA_8,       // data_bits_choice
    PORT_STOP_1,       // stop_bits_choice
    PORT_COM1,         // port_choice
    0,                 // port_number
};
