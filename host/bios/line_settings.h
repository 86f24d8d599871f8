// The BIOS initialisation byte and what it means for a Linux tty.
//
//   LineSettings         speed, word length, parity and stop bits of a line
//   decode_init_byte     the fields of a BIOS initialisation byte
//   raw_termios          termios for a line: raw, no echo, receiver on, modem
//                        lines ignored, the flow control asked for; with
//                        mark_errors, parity and framing errors and breaks are
//                        marked in the input (PARMRK) instead of passed as
//                        plain bytes
//   standard_speed       the termios constant of a rate, or B0 for a rate
//                        that has none (it needs the arbitrary-rate interface)
//   baud_of              the speed in bits per second of a termios speed_t
//   frame_of             "8N1": word length, parity and stop bits of a termios
//   flow_name            "rtscts", "xonxoff", or "" for none
#pragma once

#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "host/host.h"

namespace host::bios {

enum class Parity { None, Odd, Even };

struct LineSettings {
    speed_t speed = B9600;  // B0: leave the tty's speed as it is
    int data_bits = 8;
    Parity parity = Parity::None;
    int stop_bits = 1;
    Flow flow = Flow::None;
};

LineSettings decode_init_byte(uint8_t init);

// base supplies what the init byte does not decide (c_line, HUPCL, and the
// speed when line.speed is B0); the rest is set from scratch.
termios raw_termios(const LineSettings& line, const termios& base, bool mark_errors);

speed_t standard_speed(int rate);
int baud_of(speed_t speed);
std::string frame_of(const termios& t);
const char* flow_name(Flow flow);

}  // namespace host::bios
