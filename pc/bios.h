// PC BIOS serial services (software interrupt 0x14), as the host serves them.
//
// Each call takes the port number (0 COM1, 1 COM2) and returns AX as the
// BIOS leaves it: AH line status, AL a byte or the modem status.
//
//   bios_serial_init     AH 0: apply an initialisation byte
//                        (bits 7-5 speed, 4-3 parity, 2 stop bits, 1-0 length)
//   bios_serial_send     AH 1: send one byte; AH bit 7 set when it was not taken
//   bios_serial_receive  AH 2: one received byte in AL with AH 0; AH non-zero
//                        (bit 7 time-out, bits 1-4 line errors) otherwise
//   bios_serial_status   AH 3: AH bit 0 set while a received byte waits
#pragma once

#include <cstdint>

// Line status bits (AH)
constexpr uint16_t LS_DATA_READY = 0x01;
constexpr uint16_t LS_OVERRUN = 0x02;
constexpr uint16_t LS_PARITY = 0x04;
constexpr uint16_t LS_FRAMING = 0x08;
constexpr uint16_t LS_BREAK = 0x10;
constexpr uint16_t LS_THR_EMPTY = 0x20;
constexpr uint16_t LS_TSR_EMPTY = 0x40;
constexpr uint16_t LS_TIMEOUT = 0x80;

uint16_t bios_serial_init(uint16_t port, uint8_t init);
uint16_t bios_serial_send(uint16_t port, uint8_t byte);
uint16_t bios_serial_receive(uint16_t port);
uint16_t bios_serial_status(uint16_t port);
