// The BIOS initialisation byte and what it means for a Linux tty.
//
//   LineSettings         speed, word length, parity and stop bits of a line
//   decode_init_byte     the fields of a BIOS initialisation byte
//   raw_termios          termios for a line: raw, no flow control, no echo,
//                        receiver on, modem lines ignored; with mark_errors,
//                        parity and framing errors and breaks are marked in
//                        the input (PARMRK) instead of passed as plain bytes
//   baud_of              the speed in bits per second of a termios speed_t
#pragma once

#include <termios.h>
#include <unistd.h>

#include <cstdint>

namespace host::bios {

enum class Parity { None, Odd, Even };

struct LineSettings {
    speed_t speed = B9600;
    int data_bits = 8;
    Parity parity = Parity::None;
    int stop_bits = 1;
};

LineSettings decode_init_byte(uint8_t init);

// base supplies what the init byte does not decide (c_line, HUPCL); the rest
// is set from scratch.
termios raw_termios(const LineSettings& line, const termios& base, bool mark_errors);

int baud_of(speed_t speed);

}  // namespace host::bios
