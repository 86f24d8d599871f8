// The four serial port operations, thin wrappers over the BIOS services.
//
// Each takes the BIOS port number (0 COM1, 1 COM2) and returns AX: AH the
// line status, AL a byte or the modem status.
//
//   port_init     apply an initialisation byte (speed, parity, stop, length)
//   port_send     send one byte; AH bit 7 set when it was not sent
//   port_receive  a received byte with AH 0 (result below 256), or 256 and
//                 more when there is no valid byte (time-out, line error)
//   port_status   bit 0x100 set while a received byte waits
#pragma once

#include <cstdint>

uint16_t port_init(int16_t port, int16_t init);
uint16_t port_send(int16_t port, int16_t byte);
uint16_t port_receive(int16_t port);
uint16_t port_status(int16_t port);
