#include "serial/port.h"

#include "pc/bios.h"

// The port number and the byte travel as the BIOS takes them: DX a word,
// AL the low 8 bits.

uint16_t port_init(int16_t port, int16_t init) {
    return bios_serial_init(static_cast<uint16_t>(port), static_cast<uint8_t>(init & 0xFF));
}

uint16_t port_send(int16_t port, int16_t byte) {
    return bios_serial_send(static_cast<uint16_t>(port), static_cast<uint8_t>(byte & 0xFF));
}

uint16_t port_receive(int16_t port) { return bios_serial_receive(static_cast<uint16_t>(port)); }

uint16_t port_status(int16_t port) { return bios_serial_status(static_cast<uint16_t>(port)); }
